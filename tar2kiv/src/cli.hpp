// tar2kiv's command line: its one declaration and the values read back from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cli/command.hpp"
#include "platform/cli/parse.hpp"
#include "convert/options.hpp"

namespace tar2kiv {

inline constexpr std::string_view program_name = "tar2kiv";

// The common converter options, and the tar input.
struct Cli : convert::ConverterOptions {
  // Absent or "-": standard input; "http://" or "https://": a URL; otherwise a file.
  std::optional<std::string> tar_file;

  // A fresh description each call: for parsing, the man page and the completions.
  static platform::cli::Command command();
  // Throws velmor::cmd_utils::MissingArgument or InvalidCompression for matches of another command.
  static Cli from_arg_matches(const platform::cli::Matches& matches);
};

}  // namespace tar2kiv
