/*
 * Opens an archive, wraps it in a filesystem and mounts that, with the archive's absolute path as
 * the source name.
 */
#include "mount_fuse_kiv/mount.hpp"

#include <filesystem>
#include <system_error>

#include "libkiv/kiv/kiv.hpp"
#include "libkiv/kiv_fs/kiv_fs.hpp"
#include "velmor/bases/types/error.hpp"

namespace mount_fuse_kiv {

std::string fsname_of(const std::string& infile) {
  const std::filesystem::path path(infile);
  if (path.is_absolute()) return infile;
  std::error_code error;
  // The overload with an error code reports a failure without throwing filesystem_error, so it can
  // be raised as a velmor error.
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) throw velmor::Error::io_errno(error.value());
  return (here / path).string();
}

void mount(const std::string& infile, const std::string& mountdir, const std::function<void()>& mounted) {
  // Opened first, so an archive that cannot be read fails before anything is mounted.
  auto kiv = libkiv::kiv::Kiv::open(infile);
  auto fs = libkiv::kiv_fs::KivFs::create(std::move(kiv));
  const std::string fsname = fsname_of(infile);
  libkiv::kiv_fs::KivFs::mount(std::move(fs), fsname, mountdir, mounted);
}

}  // namespace mount_fuse_kiv
