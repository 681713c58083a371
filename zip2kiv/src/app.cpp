/*
 * Starts the command-line converter under a guard that handles crashes and errors. The guard
 * receives the program's identity, a preparation step, the work itself and a function that renders
 * errors. The work parses the arguments, then either serves a print mode and stops or runs the
 * conversion.
 */
#include "app.hpp"

#include "cli.hpp"
#include "converter.hpp"
#include "convert/error_report.hpp"
#include "convert/modes.hpp"
#include "libkiv/create/warning.hpp"
#include "platform/cli/exit_status.hpp"
#include "platform/crash/safe_main.hpp"

namespace zip2kiv {

void main(int argc, const char* const* argv) {
  const Cli cli = convert::parse_or_exit<Cli>(argc, argv);
  if (convert::run_print_mode(cli, &Cli::command, kName)) return;
  convert(cli);
}

int run(int argc, char** argv) {
  return platform::crash::safe_main(
      argc, argv,
      {.metadata = {std::string(kName), std::string(kVersion), std::string(kHomepage)},
       .prepare =
           [] {
             libkiv::create::warning::set_sink(libkiv::create::warning::print_to_stderr);
             platform::crash::remove_leftovers_on_interrupt();
           },
       .run =
           [](int argc, char** argv) {
             main(argc, argv);
             // main gives no result, so success is reported whenever it returns, after a print
             // mode too.
             return platform::cli::exit_status::kSuccess;
           },
       .render_error = convert::render_container_error});
}

}  // namespace zip2kiv
