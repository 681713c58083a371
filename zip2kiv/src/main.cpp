#include "app.hpp"
#include "cli.hpp"
#include "libkiv/create/warning.hpp"
#include "platform/crash/crash.hpp"

int main(int argc, char** argv) {
  platform::crash::install(
      {std::string(zip2kiv::kName), std::string(zip2kiv::kVersion), std::string(zip2kiv::kHomepage)});
  libkiv::create::warning::set_sink(libkiv::create::warning::print_to_stderr);
  platform::crash::remove_leftovers_on_interrupt();
  return zip2kiv::run(argc, argv);
}
