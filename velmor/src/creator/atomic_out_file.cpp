/*
 * Writes an output file that gets its final name when it is complete. create opens it without a
 * name, or under a random temporary one in the target directory; close_file syncs the data,
 * renames the file into place and syncs the directory. Until the rename, a temporary name is
 * registered with leftover_files, and the destructor unlinks it if close_file did not get that
 * far.
 */
#include "velmor/creator/atomic_out_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "velmor/bases/io/leftover_files.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator {

namespace {

namespace leftover_files = bases::io::leftover_files;

std::string random_name() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  // The range includes both ends and sizeof counts the terminating zero: 62 characters make sizeof
  // 63, so the picks run from 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string name = AtomicOutFile::temp_prefix;
  for (std::size_t i = 0; i < AtomicOutFile::random_name_length; ++i) name += alphabet[pick(rng)];
  return name;
}

std::string temp_in(const std::string& directory) {
  return (std::filesystem::path(directory) / random_name()).string();
}

// Filesystems that cannot make a file without a name say so with one of these.
bool unnamed_unsupported(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

void fsync_directory(const std::string& directory, const std::string& final_path) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error::io_errno_at(errno, final_path);
  const int result = ::fsync(fd);
  // Saved at once, because close may overwrite errno.
  const int code = errno;
  ::close(fd);
  // Some filesystems cannot sync a directory; the rename is done either way.
  if (result != 0 && code != EINVAL && code != EROFS) throw Error::io_errno_at(code, final_path);
}

}  // namespace

AtomicOutFile::AtomicOutFile(bases::io::File file, std::string directory, std::string temp_path, std::string final_path)
    : file_(std::move(file)),
      directory_(std::move(directory)),
      temp_path_(std::move(temp_path)),
      final_path_(std::move(final_path)) {
  if (!temp_path_.empty()) leftover_slot_ = leftover_files::remember(temp_path_);
}

std::unique_ptr<AtomicOutFile> AtomicOutFile::create(const std::string& final_path, Naming naming) {
  const std::filesystem::path path(final_path);
  if (final_path.empty() || !path.has_filename()) {
    throw Error::other("Cannot write the output \"" + final_path + "\": it names no file inside a directory");
  }
  const std::string dir = path.parent_path().string();
  if (naming == Naming::Unnamed) {
    // Opened without O_EXCL, which would forbid linking the file to a name later.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return std::unique_ptr<AtomicOutFile>(new AtomicOutFile(bases::io::File(fd, final_path), dir, {}, final_path));
    }
    if (!unnamed_unsupported(errno)) throw Error::io_errno_at(errno, final_path);
  }
  for (;;) {
    const std::string temp = temp_in(dir);
    // O_EXCL makes the open fail with EEXIST when the name is taken, and the loop then draws
    // another instead of overwriting a stranger's file.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return std::unique_ptr<AtomicOutFile>(new AtomicOutFile(bases::io::File(fd, final_path), dir, temp, final_path));
    }
    if (errno != EEXIST) throw Error::io_errno_at(errno, final_path);
  }
}

AtomicOutFile::~AtomicOutFile() {
  if (!persisted_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  forget_temporary_name();
}

void AtomicOutFile::forget_temporary_name() {
  leftover_files::forget(leftover_slot_);
  // Reset so that a later call, such as the destructor's after close_file, does not pass the old
  // slot again.
  leftover_slot_ = -1;
}

void AtomicOutFile::link_temporary_name() {
  const std::string proc_path = "/proc/self/fd/" + std::to_string(file_.fd());
  for (;;) {
    const std::string temp = temp_in(directory_);
    // Registered first: a signal between the link and the rename still removes the name.
    leftover_slot_ = leftover_files::remember(temp);
    // The /proc entry is a symbolic link to the open file; without AT_SYMLINK_FOLLOW the link
    // itself would be the source.
    if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_path_ = temp;
      return;
    }
    // Saved before forgetting the name, which may change errno.
    const int code = errno;
    forget_temporary_name();
    if (code != EEXIST) throw Error::io_errno_at(code, final_path_);
  }
}

std::string AtomicOutFile::close_file() {
  // The data reaches the disk before the name does, so a power cut leaves the old file or the new one.
  file_.fsync();
  // linkat cannot replace an existing file but rename can, so an unnamed file takes a temporary
  // name first.
  if (temp_path_.empty()) link_temporary_name();
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) throw Error::io_errno_at(errno, final_path_);
  // The temporary name is gone after the rename; set here, the flag keeps the destructor from
  // unlinking that path even if a later step throws.
  persisted_ = true;
  forget_temporary_name();
  file_.close();
  fsync_directory(directory_, final_path_);
  return final_path_;
}

}  // namespace velmor::creator
