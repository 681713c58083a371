/*
 * Fills in a process description and hands it to safe_main, which runs the converter through it:
 * prepare sets up warnings and interrupt cleanup, run parses the options and prints or converts.
 */
#include "convert/converter_main.hpp"

#include "convert/modes.hpp"
#include "kiv/version.hpp"
#include "libkiv/create/warning.hpp"
#include "platform/cli/exit_status.hpp"
#include "platform/crash/safe_main.hpp"

namespace convert {

int run_converter(int argc, char** argv, const ConverterProgram& program,
                  const std::function<void(const ConverterOptions& options)>& convert,
                  const std::function<std::string(const std::exception&)>& render_error) {
  platform::crash::Program process;
  process.metadata = {program.name, std::string(kiv::version), std::string(kiv::homepage)};
  process.prepare = [] {
    libkiv::create::warning::set_sink(libkiv::create::warning::print_to_stderr);
    platform::crash::remove_leftovers_on_interrupt();
  };
  // The lambda captures the parameters by reference, so process must not outlive this call. Its
  // own argc and argv, passed by safe_main, hide the outer ones.
  process.run = [&](int argc, char** argv) {
    const ConverterOptions options = parse_or_exit(program, argc, argv);
    if (!run_print_mode(options, program)) convert(options);
    return platform::cli::exit_status::success;
  };
  process.render_error = render_error;
  return platform::crash::safe_main(argc, argv, process);
}

}  // namespace convert
