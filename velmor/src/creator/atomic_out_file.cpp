#include "velmor/creator/atomic_out_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator {

namespace {

std::string random_name() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string name = AtomicOutFile::temp_prefix;
  for (std::size_t i = 0; i < AtomicOutFile::random_name_length; ++i) name += alphabet[pick(rng)];
  return name;
}

}  // namespace

AtomicOutFile::AtomicOutFile(bases::io::File file, std::string temp_path, std::string final_path)
    : file_(std::move(file)), temp_path_(std::move(temp_path)), final_path_(std::move(final_path)) {}

std::unique_ptr<AtomicOutFile> AtomicOutFile::create(const std::string& final_path) {
  const std::filesystem::path path(final_path);
  if (final_path.empty() || !path.has_filename()) {
    throw Error::other("Cannot write the output \"" + final_path + "\": it names no file inside a directory");
  }
  const std::filesystem::path dir = path.parent_path();
  for (;;) {
    const std::string temp = (dir / random_name()).string();
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return std::unique_ptr<AtomicOutFile>(new AtomicOutFile(bases::io::File(fd, temp), temp, final_path));
    }
    if (errno != EEXIST) throw Error::io_errno_at(errno, temp);
  }
}

AtomicOutFile::~AtomicOutFile() {
  if (!persisted_) ::unlink(temp_path_.c_str());
}

std::string AtomicOutFile::close_file() {
  // The data reaches the disk before the name does, so a power cut leaves the old file or the new one.
  file_.fsync();
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) throw Error::io_errno_at(errno, temp_path_);
  persisted_ = true;
  file_.close();
  return final_path_;
}

}  // namespace velmor::creator
