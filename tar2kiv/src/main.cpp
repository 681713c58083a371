#include "app.hpp"
#include "cli.hpp"
#include "libkiv/create/warning.hpp"
#include "platform/crash/crash.hpp"

int main(int argc, char** argv) {
  platform::crash::install(
      {std::string(tar2kiv::kName), std::string(tar2kiv::kVersion), std::string(tar2kiv::kHomepage)});
  libkiv::create::warning::set_sink(libkiv::create::warning::print_to_stderr);
  platform::crash::remove_leftovers_on_interrupt();
  return tar2kiv::run(argc, argv);
}
