// A content source over one byte range of an open file: a stored zip entry goes from the zip
// file to the archive without being held in memory whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "velmor/bases/io/file.hpp"
#include "velmor/creator/input_reader.hpp"

namespace velmor::creator {

// Reads with pread at a position of its own, so that any number of ranges share one handle (the
// number of open files does not grow with the number of ranges waiting in clusters) and no reader
// disturbs another. The writer copies it as a stream.
class InputFile final : public InputReader {
 public:
  // The range [offset, offset + size) of the file, or to the file's end (as it is now) without a
  // size. A file whose size cannot be read is a container error of kind Io.
  static std::unique_ptr<InputFile> new_range(std::shared_ptr<const bases::io::File> file, std::uint64_t offset,
                                              std::optional<std::uint64_t> size = std::nullopt);
  // The same over a file of its own, which it takes.
  static std::unique_ptr<InputFile> new_range(bases::io::File file, std::uint64_t offset,
                                              std::optional<std::uint64_t> size = std::nullopt);

  std::size_t read(std::span<std::uint8_t> buffer) override;
  // Positions relative to the range start; the result too.
  std::uint64_t seek(Whence whence, std::int64_t offset) override;
  Size size() const override { return size_; }
  std::uint64_t stream_position() const { return current_ - origin_; }

 protected:
  // Rewinds and stays a stream: the writer then reads the whole range through read.
  std::optional<private_::FileRegion> take_file_region() override;

 private:
  InputFile(std::shared_ptr<const bases::io::File> file, std::uint64_t origin, std::uint64_t size)
      : current_(origin), origin_(origin), size_(size), file_(std::move(file)) {}

  std::uint64_t current_;  // absolute offset in the file
  std::uint64_t origin_;
  std::uint64_t size_;
  std::shared_ptr<const bases::io::File> file_;
};

}  // namespace velmor::creator
