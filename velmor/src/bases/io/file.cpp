/*
 * Owns one POSIX file descriptor and turns failed opens, transfers and queries into exceptions
 * that carry the label, when there is one. Moving leaves -1 behind, so a descriptor is closed by
 * one object only. Reads and writes interrupted by a signal are repeated. The positioned calls
 * leave the file offset untouched, unlike read, write_all and seek.
 */
#include "velmor/bases/io/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io {

File::File(File&& other) noexcept : fd_(other.fd_), label_(std::move(other.label_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The old descriptor must be closed before it is overwritten, or it would leak; the self-check
    // keeps a self-move from closing the live file.
    close();
    fd_ = other.fd_;
    label_ = std::move(other.label_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { close(); }

File File::open_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error::io_errno_at(errno, path);
  return File(fd, path);
}

// Gives a file that has no directory entry, so its space is freed once the descriptor closes.
// O_TMPFILE does this directly; where that open fails, a named file is created and unlinked at
// once.
File File::open_unnamed(const std::string& dir) {
  const std::string where = dir.empty() ? "." : dir;
  const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return File(fd, where);
  std::string name = where + "/.kiv-spill-XXXXXX";
  // mkostemp writes the chosen name over the X's in place, and unlink needs that result.
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) throw Error::io_errno_at(errno, where);
  ::unlink(name.c_str());
  return File(named, where);
}

void File::fail(int code) const {
  if (label_.empty()) throw Error::io_errno(code);
  throw Error::io_errno_at(code, label_);
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail(errno);
  }
}

void File::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // A short write leaves a rest: of 100 bytes with 60 written, the next round sends 40.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

std::size_t File::pread(std::span<std::uint8_t> buffer, std::uint64_t offset) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail(errno);
  }
}

void File::pread_exact(std::span<std::uint8_t> buffer, std::uint64_t offset) const {
  while (!buffer.empty()) {
    const std::size_t n = pread(buffer, offset);
    // Nothing read while bytes are still wanted means the file ended early; without this exit the
    // loop would never finish.
    if (n == 0) {
      throw Error(types::error::IoError::custom(
          0, "failed to fill whole buffer" + (label_.empty() ? std::string() : " at path \"" + label_ + "\"")));
    }
    buffer = buffer.subspan(n);
    offset += n;
  }
}

void File::pwrite_all(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

std::uint64_t File::seek(Whence whence, std::int64_t offset) {
  const int how = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), how);
  if (pos < 0) fail(errno);
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void File::fsync() {
  if (::fsync(fd_) != 0) fail(errno);
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace velmor::bases::io
