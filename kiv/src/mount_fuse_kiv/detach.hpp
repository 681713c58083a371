// How the mount command returns once the filesystem is mounted: the program forks before it opens
// the archive; the parent waits until its child reports the mount (and exits 0) or ends (and exits
// with the child's status), so errors before the mount are still printed and counted.
#pragma once

#include <optional>

namespace mount_fuse_kiv {

class Detach {
 public:
  // Forks. In the parent: waits, then returns the status to exit with. In the child: returns
  // nothing, and the child goes on to mount. A fork that fails is kind Io.
  std::optional<int> start();
  // In the child, once mounted: tells the parent, leaves its session and terminal behind.
  void mounted();

  Detach() = default;
  ~Detach();
  Detach(const Detach&) = delete;
  Detach& operator=(const Detach&) = delete;

 private:
  int ready_fd_ = -1;
};

}  // namespace mount_fuse_kiv
