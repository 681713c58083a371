/*
 * Builds the command line that the converters share and turns its parsed matches into
 * ConverterOptions. command() starts from the program's own input argument, then adds the shared
 * options through declare and the texts through describe. from_arg_matches reads the same ids
 * back, so an id changed on one side must change on the other. mode() and creator_concat_mode()
 * derive what to do from the stored fields. The compression text goes through the same parser
 * twice: in the validator for its message, then in from_arg_matches for its value.
 */
#include "convert/options.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kiv/version.hpp"
#include "velmor/cmd_utils/compression.hpp"

namespace convert {

namespace cli = platform::cli;

namespace {

// Ids of the mode flags: an argument required for a conversion is lifted by any of them.
constexpr const char* list_compressions_id = "list_compressions";
constexpr const char* generate_man_page_id = "generate_man_page";
constexpr const char* generate_complete_id = "generate_complete";

// An argument that a conversion needs and the mode flags make optional.
cli::Arg& required_for_conversion(cli::Arg& arg) {
  // Refused when absent, except beside a mode flag: with --list-compressions the argument may be
  // left out.
  return arg.required().required_unless_present({list_compressions_id, generate_man_page_id, generate_complete_id});
}

// The shared options, after the input argument.
void declare(cli::Command& c, bool outfile_required) {
  cli::Arg outfile = cli::Arg::option("outfile", 'o', "outfile", "OUTFILE")
                         .help("Archive name to create")
                         .hint(cli::ValueHint::FilePath);
  // Has to come before the move below; a later change to `outfile` would not reach the command.
  if (outfile_required) required_for_conversion(outfile);
  c.arg(std::move(outfile));
  velmor::cmd_utils::ConcatMode::augment_args(c);
  c.arg(cli::Arg::option("compression", 'c', "compression", "COMPRESSION")
            .help(std::string(velmor::cmd_utils::compression_help))
            .man(std::string(velmor::cmd_utils::compression_man_text))
            .default_val("zstd")
            .suggest({"none", "lz4", "lzma", "zstd"})
            .describe_values({"no compression; takes no level", "fastest to decompress; lz4=0 to lz4=15, 3 by default",
                              "smallest archive; lzma=0 to lzma=9, 9 by default",
                              "the default; zstd=-22 to zstd=22, 5 by default"})
            .validate([](const std::string& value) -> std::optional<std::string> {
              // The parsed value is dropped here: nullopt accepts the text, a string refuses it
              // with that message. Only InvalidCompression is turned into a message; another
              // exception leaves the validator.
              try {
                velmor::cmd_utils::compression_arg_parser(value);
                return std::nullopt;
              } catch (const velmor::cmd_utils::InvalidCompression& e) {
                // The tips go on lines of their own.
                return std::string(e.what()) + "\n" + velmor::cmd_utils::compression_tips(value, e);
              }
            }));
  c.arg(cli::Arg::flag(list_compressions_id, "list-compressions").help("List available compression algorithms"));
  // These two have no help line; the man page and the completions describe them.
  c.arg(cli::Arg::flag(generate_man_page_id, "generate-man-page")
            .man("Print the man page (roff) on standard output")
            .heading("Advanced"));
  std::vector<std::string> shells(cli::shell_names.begin(), cli::shell_names.end());
  std::vector<std::string> shell_help;
  // One description per shell, in the order of `shells`, so that the two lists pair up by
  // position. Built before `shells` is moved from below.
  for (const std::string& shell : shells) shell_help.push_back("completion script for " + shell);
  c.arg(cli::Arg::option(generate_complete_id, 0, "generate-complete", "GENERATE_COMPLETE")
            .values(std::move(shells))
            .describe_values(std::move(shell_help))
            .man("Print the completion script for the shell GENERATE_COMPLETE on standard output")
            .heading("Advanced"));

  cli::ManPage& man = c.man_page();
  man.exit_statuses = {
      {0, "The archive was written, or the list, man page, completion script, help or version was printed."},
      {1,
       "An error: the input could not be read or converted, or the archive could not be written. No file is "
       "left under the output name."},
      {2, "The command line was refused."},
      {101, "An internal failure; a report file was written to the temporary directory."},
  };
}

// After declare, which sets descriptions of its own: the about line, the version texts and the author.
void describe(cli::Command& c, const std::string& about) {
  c.about(about).long_about(std::nullopt);
  c.version(std::string(kiv::version)).long_version(std::string(kiv::long_version)).author("The kiv developers");
}

}  // namespace

cli::Command ConverterOptions::command(const ConverterProgram& program) {
  cli::Command c{program.name};
  // A copy, because `program` is const and the argument may have to become conditionally required.
  cli::Arg input = program.input;
  if (program.input_required) required_for_conversion(input);
  c.arg(std::move(input));
  declare(c, program.outfile_required);
  describe(c, program.about);
  cli::ManPage& man = c.man_page();
  // Only the sections, examples and references are assigned here; the exit statuses that declare
  // put in the same ManPage stay.
  man.sections = {{"Input and output",
                   {program.man_input,
                    "The archive is written to a temporary file beside it and takes its name only once complete."}}};
  man.examples = program.man_examples;
  man.see_also = program.see_also;
  return c;
}

ConverterOptions ConverterOptions::from_arg_matches(const ConverterProgram& program, const cli::Matches& matches) {
  ConverterOptions out;
  out.input = matches.value(program.input.id);
  if (const auto o = matches.value("outfile")) out.outfile = *o;
  // Without any of these flags concat_mode stays empty, which keeps "not asked for" apart from a
  // mode that was built from flags.
  const bool any_concat_flag =
      std::any_of(velmor::cmd_utils::ConcatMode::flags.begin(), velmor::cmd_utils::ConcatMode::flags.end(),
                  [&](const velmor::cmd_utils::FlagDecl& f) { return matches.present(f.id); });
  if (any_concat_flag) {
    out.concat_mode = velmor::cmd_utils::ConcatMode::from_arg_matches_mut(
        [&](std::string_view id) { return matches.flag_value(id); });
  }
  // The fallback repeats the default declared for the option, so the two must change together. A
  // text that the parser refuses throws from here.
  out.compression = velmor::cmd_utils::compression_arg_parser(matches.value("compression").value_or("zstd"));
  out.list_compressions = matches.flag(list_compressions_id);
  out.generate_man_page = matches.flag(generate_man_page_id);
  if (const auto shell = matches.value(generate_complete_id)) {
    out.generate_complete = cli::shell_from_name(*shell);
    // A shell name that is not known throws; left empty, the field would make mode() answer
    // Convert.
    if (!out.generate_complete) throw velmor::cmd_utils::MissingArgument(generate_complete_id);
  }
  return out;
}

// The first set field wins: with both list_compressions and generate_man_page set, the result is
// ListCompressions. Convert is what remains when no print mode was asked for.
ConverterOptions::Mode ConverterOptions::mode() const {
  if (list_compressions) return Mode::ListCompressions;
  if (generate_man_page) return Mode::ManPage;
  if (generate_complete) return Mode::Complete;
  return Mode::Convert;
}

velmor::creator::basic_creator::ConcatMode ConverterOptions::creator_concat_mode() const {
  // OneFile covers both an empty concat_mode and one whose flags are all off; only a mode with a
  // flag set is translated.
  if (!concat_mode || !concat_mode->any_set()) return velmor::creator::basic_creator::ConcatMode::OneFile;
  return velmor::cmd_utils::to_basic_concat_mode(*concat_mode);
}

}  // namespace convert
