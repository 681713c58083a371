#include "mount_fuse_kiv/mount.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "libkiv/kiv/kiv.hpp"
#include "libkiv/kiv_fs/kiv_fs.hpp"
#include "velmor/bases/types/error.hpp"

namespace mount_fuse_kiv {
namespace {

std::filesystem::path current_directory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw velmor::Error::io_errno(errno);
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer.data());
}

}  // namespace

std::string fsname_of(const std::string& infile) {
  const std::filesystem::path path(infile);
  if (path.is_absolute()) return infile;
  return (current_directory() / path).string();
}

void mount(const std::string& infile, const std::string& mountdir, const std::function<void()>& mounted) {
  auto kiv = libkiv::kiv::Kiv::open(infile);
  auto fs = libkiv::kiv_fs::KivFs::create(std::move(kiv));
  const std::string fsname = fsname_of(infile);
  libkiv::kiv_fs::KivFs::mount(std::move(fs), fsname, mountdir, mounted);
}

}  // namespace mount_fuse_kiv
