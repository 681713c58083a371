// The archive file as a byte source. Reads are positional (pread), so the decode threads and the
// request thread share one descriptor without a lock.
#pragma once

#include <memory>
#include <string>

#include "velmor/bases/io/file.hpp"
#include "velmor/bases/io/source.hpp"

namespace velmor::bases::io {

class FileSource final : public Source {
 public:
  // Opens `path` read-only; kind Io with the system error on failure.
  static std::shared_ptr<FileSource> open(const std::string& path);
  // The size is taken once, here.
  static std::shared_ptr<FileSource> from_file(File file, std::string path = {});

  explicit FileSource(File file, std::string path);  // use open / from_file

  Size size() const override { return size_; }
  // Past the end of the file: kind Io, "failed to fill whole buffer".
  void read_exact(Offset offset, std::span<std::uint8_t> buffer) override;
  std::size_t read(Offset offset, std::span<std::uint8_t> buffer) override;
  // A buffer owned by the caller.
  Slice get_slice(Range range, bool check) override;
  // In memory: read into a buffer the process owns, then checked; the result is a new source
  // holding the block (and its CRC) and the range [0, size). A file shrunk later leaves it
  // intact. Not in memory: this same file and the range unchanged, without any check.
  CutResult cut(Range range, bool check, bool in_memory) override;
  // Kind Io, "failed to fill whole buffer" (unexpected end of file).
  [[noreturn]] void refuse_past_end(Range range) const override;
  // "File <path>".
  std::string display() const override;

  const std::string& path() const { return path_; }

 private:
  // Refuses, before any read, a range of `extra`-extended size that runs past the file.
  void check_within_file(Range range, Size extra) const;

  File file_;
  std::string path_;
  Size size_ = 0;
};

}  // namespace velmor::bases::io
