/*
 * Takes the command line to an exit status: run hands main to the shared run_converter, and main
 * parses, then either serves a print mode or converts.
 */
#include "app.hpp"

#include "cli.hpp"
#include "converter.hpp"
#include "error_report.hpp"
#include "convert/converter_main.hpp"
#include "convert/modes.hpp"

namespace tar2kiv {

void main(int argc, const char* const* argv) {
  const Cli cli = convert::parse_or_exit<Cli>(argc, argv);
  if (convert::run_print_mode(cli, &Cli::command, program_name)) return;
  convert(cli);
}

int run(int argc, char** argv) {
  return convert::run_converter(argc, argv, program_name, main,
                                [](const std::exception& e) { return render_error(e); });
}

}  // namespace tar2kiv
