// A converter's command line: its own input argument, then the options both converters share, in this
// order: --outfile, the concat-mode group, --compression, --list-compressions, --generate-man-page,
// --generate-complete.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/cli/completion.hpp"
#include "platform/cli/parse.hpp"
#include "velmor/cmd_utils/concat_mode.hpp"
#include "velmor/creator/basic_creator/concat_mode.hpp"
#include "velmor/creator/compression.hpp"

namespace convert {

// What one converter adds to the shared command line.
struct ConverterProgram {
  std::string name;  // the command, as help, completions and crash reports name it
  std::string about;
  platform::cli::Arg input;  // the positional argument naming what to convert
  // Whether a conversion needs the input, and --outfile; the mode flags lift both.
  bool input_required = false;
  bool outfile_required = false;
  // The man page's own parts: what its section "Input and output" says of the input, the examples and
  // the references.
  std::string man_input;
  std::vector<platform::cli::ManPage::Example> man_examples;
  std::vector<std::string> see_also;
};

struct ConverterOptions {
  enum class Mode { ListCompressions, ManPage, Complete, Convert };

  // The input argument's value.
  std::optional<std::string> input;
  std::optional<std::filesystem::path> outfile;
  // Present only when one of the concat-mode flags was given.
  std::optional<velmor::cmd_utils::ConcatMode> concat_mode;
  velmor::creator::Compression compression = velmor::creator::Compression::zstd();
  bool list_compressions = false;
  bool generate_man_page = false;
  std::optional<platform::cli::Shell> generate_complete;

  // A fresh description each call: for parsing, the man page and the completions.
  static platform::cli::Command command(const ConverterProgram& program);
  // Throws velmor::cmd_utils::MissingArgument or InvalidCompression for matches of another command.
  static ConverterOptions from_arg_matches(const ConverterProgram& program, const platform::cli::Matches& matches);

  // The first that applies: list, man page, completion, conversion.
  Mode mode() const;
  // The creator's mode: one file unless a concat flag was given.
  velmor::creator::basic_creator::ConcatMode creator_concat_mode() const;
};

}  // namespace convert
