// zip2kiv's command line: its one declaration and the values read back from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cli/command.hpp"
#include "platform/cli/parse.hpp"
#include "convert/options.hpp"

namespace zip2kiv {

inline constexpr std::string_view program_name = "zip2kiv";

// The common converter options, and the zip file. A conversion needs both ZIP_FILE and --outfile.
struct Cli : convert::ConverterOptions {
  std::optional<std::string> zip_file;

  // A fresh description each call: for parsing, the man page and the completions.
  static platform::cli::Command command();
  // Throws velmor::cmd_utils::MissingArgument or InvalidCompression for matches of another command.
  static Cli from_arg_matches(const platform::cli::Matches& matches);
};

}  // namespace zip2kiv
