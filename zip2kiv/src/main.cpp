#include <malloc.h>

#include "app.hpp"
#include "cli.hpp"
#include "libkiv/create/warning.hpp"
#include "platform/crash/crash.hpp"

int main(int argc, char** argv) {
  // Entry data passes through buffers of a MiB and more on many threads; mapped and unmapped one by
  // one, they give their memory back when freed instead of staying in each thread's heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  platform::crash::install(
      {std::string(zip2kiv::kName), std::string(zip2kiv::kVersion), std::string(zip2kiv::kHomepage)});
  libkiv::create::warning::set_sink(libkiv::create::warning::print_to_stderr);
  platform::crash::remove_leftovers_on_interrupt();
  return zip2kiv::run(argc, argv);
}
