#include "cli.hpp"

#include <algorithm>

#include "velmor/cmd_utils/compression.hpp"

#ifndef KIV_GIT_DESCRIBE
#define KIV_GIT_DESCRIBE "unknown"
#endif

namespace tar2kiv {

namespace cli = platform::cli;

std::string long_version() {
  return std::string(kVersion) + " (git:" KIV_GIT_DESCRIBE ")";
}

cli::Command Cli::command() {
  cli::Command c{std::string(kName)};
  c.arg(cli::Arg::positional("tar_file", "TAR_FILE").help("Tar file to convert").hint(cli::ValueHint::FilePath));
  c.arg(cli::Arg::option("outfile", 'o', "outfile", "OUTFILE")
            .help("Archive name to create")
            .hint(cli::ValueHint::FilePath));
  velmor::cmd_utils::ConcatMode::augment_args(c);
  c.arg(cli::Arg::option("compression", 'c', "compression", "COMPRESSION")
            .help("Set compression algorithm to use")
            .default_val("zstd")
            .suggest({"none", "lz4", "lzma", "zstd"})
            .validate([](const std::string& value) -> std::optional<std::string> {
              try {
                velmor::cmd_utils::compression_arg_parser(value);
                return std::nullopt;
              } catch (const velmor::cmd_utils::InvalidCompression& e) {
                return std::string(e.what());
              }
            }));
  c.arg(cli::Arg::flag("list_compressions", "list-compressions").help("List available compression algorithms"));
  c.arg(cli::Arg::flag("generate_man_page", "generate-man-page").heading("Advanced"));
  std::vector<std::string> shells(cli::kShellNames.begin(), cli::kShellNames.end());
  c.arg(cli::Arg::option("generate_complete", 0, "generate-complete", "GENERATE_COMPLETE")
            .values(std::move(shells))
            .heading("Advanced"));
  // After the concat-mode group, which sets descriptions of its own.
  c.about("Convert a tar archive into a kiv archive.").long_about(std::nullopt);
  c.version(std::string(kVersion)).long_version(long_version()).author("The kiv developers");
  return c;
}

Cli Cli::from_arg_matches(const cli::Matches& matches) {
  Cli out;
  out.tar_file = matches.value("tar_file");
  if (const auto o = matches.value("outfile")) out.outfile = *o;
  const bool any_concat_flag =
      std::any_of(velmor::cmd_utils::ConcatMode::flags.begin(), velmor::cmd_utils::ConcatMode::flags.end(),
                  [&](const velmor::cmd_utils::FlagDecl& f) { return matches.present(f.id); });
  if (any_concat_flag) {
    out.concat_mode = velmor::cmd_utils::ConcatMode::from_arg_matches_mut(
        [&](std::string_view id) { return matches.flag_value(id); });
  }
  out.compression = velmor::cmd_utils::compression_arg_parser(matches.value("compression").value_or("zstd"));
  out.list_compressions = matches.flag("list_compressions");
  out.generate_man_page = matches.flag("generate_man_page");
  if (const auto shell = matches.value("generate_complete")) {
    out.generate_complete = cli::shell_from_name(*shell);
    if (!out.generate_complete) throw velmor::cmd_utils::MissingArgument("generate_complete");
  }
  return out;
}

Cli::Mode Cli::mode() const {
  if (list_compressions) return Mode::ListCompressions;
  if (generate_man_page) return Mode::ManPage;
  if (generate_complete) return Mode::Complete;
  return Mode::Convert;
}

velmor::creator::basic_creator::ConcatMode Cli::creator_concat_mode() const {
  if (!concat_mode || !concat_mode->any_set()) return velmor::creator::basic_creator::ConcatMode::OneFile;
  return velmor::cmd_utils::to_basic_concat_mode(*concat_mode);
}

}  // namespace tar2kiv
