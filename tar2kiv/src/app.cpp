#include "app.hpp"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "cli.hpp"
#include "converter.hpp"
#include "error_report.hpp"
#include "platform/cli/man_page.hpp"
#include "velmor/cmd_utils/compression.hpp"

namespace tar2kiv {

namespace {

void write_stdout(const std::string& text, const char* what) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) != 0 || !written) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), std::string("cannot write ") + what);
  }
}

Cli parse(int argc, const char* const* argv) {
  const platform::cli::Command command = Cli::command();
  const platform::cli::Matches matches = platform::cli::parse_or_exit(command, argc, argv);
  // The parser has validated every value already; these only guard against a declaration mismatch.
  try {
    return Cli::from_arg_matches(matches);
  } catch (const velmor::cmd_utils::MissingArgument& e) {
    platform::cli::exit_with_usage_error(command, e.what());
  } catch (const velmor::cmd_utils::InvalidCompression& e) {
    platform::cli::exit_with_usage_error(command, e.what());
  }
}

}  // namespace

void main(int argc, const char* const* argv) {
  const Cli cli = parse(argc, argv);
  switch (cli.mode()) {
    case Cli::Mode::ListCompressions: {
      std::ostringstream out;
      velmor::cmd_utils::list_compressions(out);
      return write_stdout(out.str(), "the compression list");
    }
    case Cli::Mode::ManPage: {
      std::ostringstream out;
      platform::cli::write_man_page(Cli::command(), out);
      return write_stdout(out.str(), "the man page");
    }
    case Cli::Mode::Complete: {
      std::ostringstream out;
      platform::cli::write_completion(Cli::command(), *cli.generate_complete, kName, out);
      return write_stdout(out.str(), "the completion script");
    }
    case Cli::Mode::Convert:
      return convert(cli);
  }
}

int run(int argc, const char* const* argv) {
  try {
    main(argc, argv);
    return 0;
  } catch (const std::exception& e) {
    const std::string text = render_error(e);
    std::fwrite(text.data(), 1, text.size(), stderr);
    return kExitError;
  }
  // Anything that is no std::exception is nobody's error: it reaches the crash reporter.
}

}  // namespace tar2kiv
