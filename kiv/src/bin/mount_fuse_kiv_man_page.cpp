// Writes mount.fuse.kiv's man page to standard output.
#include <iostream>

#include "mount_fuse_kiv/man_page.hpp"

int main() {
  mount_fuse_kiv::write_man_page(std::cout);
  std::cout.flush();
  return std::cout ? 0 : 1;
}
