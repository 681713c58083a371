#include <malloc.h>

#include "mount_fuse_kiv/app.hpp"

int main(int argc, char** argv) {
  // Buffers of a MiB or more (decoder windows, large reads) get maps of their own, unmapped when
  // freed; under the allocator's moving threshold they stay in the decode threads' arenas and RSS
  // climbs past what the caches hold.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return mount_fuse_kiv::run(argc, argv);
}
