#include <malloc.h>

#include "cli.hpp"
#include "convert/converter_main.hpp"
#include "convert/error_report.hpp"
#include "converter.hpp"

int main(int argc, char** argv) {
  // Entry data passes through buffers of a MiB and more on many threads; mapped and unmapped one by
  // one, they give their memory back when freed instead of staying in each thread's heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return convert::run_converter(argc, argv, zip2kiv::program(), zip2kiv::convert, convert::render_container_error);
}
