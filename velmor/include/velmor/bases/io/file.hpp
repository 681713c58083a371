// An owned file descriptor and the few system calls the container uses on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmor::bases::io {

enum class Whence { Start, Current, End };

// Every failure throws the container error of kind Io; `label` names the file in it when set.
class File {
 public:
  File() = default;
  explicit File(int fd, std::string label = {}) : fd_(fd), label_(std::move(label)) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  static File open_read(const std::string& path);
  // A read-write file without a name in `dir` (the current directory when empty): O_TMPFILE, or
  // where the filesystem refuses it a named file removed at once.
  static File open_unnamed(const std::string& dir);

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  const std::string& label() const { return label_; }
  void set_label(std::string label) { label_ = std::move(label); }

  // Reads up to buffer.size() bytes at the current position; 0 at the end.
  std::size_t read(std::span<std::uint8_t> buffer);
  void write_all(std::span<const std::uint8_t> bytes);
  std::size_t pread(std::span<std::uint8_t> buffer, std::uint64_t offset) const;
  void pread_exact(std::span<std::uint8_t> buffer, std::uint64_t offset) const;
  void pwrite_all(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  std::uint64_t seek(Whence whence, std::int64_t offset);
  std::uint64_t size() const;
  void fsync();
  void close();

 private:
  [[noreturn]] void fail(int code) const;

  int fd_ = -1;
  std::string label_;
};

}  // namespace velmor::bases::io
