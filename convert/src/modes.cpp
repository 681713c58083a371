/*
 * Reads a converter's command line and serves the modes that only print. parse_or_exit yields the
 * options; run_print_mode takes them, returning true when it printed something and false when a
 * conversion is still to be done. Printed text is built in memory first, then sent through
 * write_stdout.
 */
#include "convert/modes.hpp"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "platform/cli/completion.hpp"
#include "platform/cli/man_page.hpp"
#include "platform/cli/parse.hpp"
#include "velmor/cmd_utils/compression.hpp"

namespace convert {

ConverterOptions parse_or_exit(const ConverterProgram& program, int argc, const char* const* argv) {
  const platform::cli::Command command = ConverterOptions::command(program);
  const platform::cli::Matches matches = platform::cli::parse_or_exit(command, argc, argv);
  try {
    return ConverterOptions::from_arg_matches(program, matches);
  } catch (const std::exception& e) {
    // A value can pass the parser and still be rejected while the options are built; that too ends
    // as a usage error.
    platform::cli::exit_with_usage_error(command, e.what());
  }
}

void write_stdout(const std::string& text, const char* what) {
  // Cleared so that a value left by an earlier call is not reported; when the failure sets none,
  // EIO stands in.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Buffered output may fail only when flushed, as on a full disk, so both results count.
  if (std::fflush(stdout) != 0 || !written) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), std::string("cannot write ") + what);
  }
}

bool run_print_mode(const ConverterOptions& options, const ConverterProgram& program) {
  std::ostringstream out;
  switch (options.mode()) {
    case ConverterOptions::Mode::ListCompressions:
      velmor::cmd_utils::list_compressions(out);
      write_stdout(out.str(), "the compression list");
      return true;
    case ConverterOptions::Mode::ManPage:
      platform::cli::write_man_page(ConverterOptions::command(program), out);
      write_stdout(out.str(), "the man page");
      return true;
    case ConverterOptions::Mode::Complete:
      // mode() gives Complete only when generate_complete holds a shell, so the dereference holds.
      platform::cli::write_completion(ConverterOptions::command(program), *options.generate_complete, program.name,
                                      out);
      write_stdout(out.str(), "the completion script");
      return true;
    case ConverterOptions::Mode::Convert:
      return false;
  }
  return false;
}

}  // namespace convert
