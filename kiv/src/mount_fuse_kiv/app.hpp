// mount.fuse.kiv from its argument list to its exit status.
#pragma once

namespace mount_fuse_kiv {

// The process: the crash reporter, then the command line and the mount, with its error printed on
// standard error; the exit status.
int run(int argc, char** argv);

}  // namespace mount_fuse_kiv
