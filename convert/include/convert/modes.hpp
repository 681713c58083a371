// A converter's start: parsing its command line and the three modes that print and end.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/cli/command.hpp"
#include "platform/cli/parse.hpp"
#include "convert/options.hpp"

namespace convert {

// Parses (help, version and command-line errors end the process here, with status 0 or 2) and reads
// the values back; a value the reader refuses is a command-line error too.
template <class Cli>
Cli parse_or_exit(int argc, const char* const* argv) {
  const platform::cli::Command command = Cli::command();
  const platform::cli::Matches matches = platform::cli::parse_or_exit(command, argc, argv);
  try {
    return Cli::from_arg_matches(matches);
  } catch (const std::exception& e) {
    platform::cli::exit_with_usage_error(command, e.what());
  }
}

// Writes all of text to standard output; a failure throws std::system_error naming what.
void write_stdout(const std::string& text, const char* what);

// Runs a mode other than Convert: the compression list, the man page or the completion script of a
// fresh command description, for the program bin_name. Returns false for Convert.
bool run_print_mode(const ConverterOptions& options, const std::function<platform::cli::Command()>& command,
                    std::string_view bin_name);

}  // namespace convert
