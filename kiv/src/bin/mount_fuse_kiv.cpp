#include "mount_fuse_kiv/inner.hpp"
#include "platform/crash/crash.hpp"

int main(int argc, char** argv) {
  platform::crash::install({std::string(mount_fuse_kiv::kCrashName), std::string(mount_fuse_kiv::kVersion),
                            std::string(mount_fuse_kiv::kHomepage)});
  return mount_fuse_kiv::run(argc, argv);
}
