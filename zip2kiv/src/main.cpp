#include <malloc.h>

#include "app.hpp"

int main(int argc, char** argv) {
  // Entry data passes through buffers of a MiB and more on many threads; mapped and unmapped one by
  // one, they give their memory back when freed instead of staying in each thread's heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return zip2kiv::run(argc, argv);
}
