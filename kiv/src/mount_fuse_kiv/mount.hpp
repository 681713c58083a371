// mount.fuse.kiv's steps from an archive path to a served mount.
#pragma once

#include <functional>
#include <string>

namespace mount_fuse_kiv {

// The current directory joined with the archive path as typed: absolute, nothing resolved. An
// absolute path is kept as it is. The working directory that cannot be determined is kind Io.
std::string fsname_of(const std::string& infile);

// Opens the archive, builds the filesystem and serves it on `mountdir` until unmounted;
// `mounted` runs once the kernel has the mount.
void mount(const std::string& infile, const std::string& mountdir, const std::function<void()>& mounted = {});

}  // namespace mount_fuse_kiv
