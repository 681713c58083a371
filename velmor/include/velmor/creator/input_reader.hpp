// Content sources: what a converter hands to the container writer for one content.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "velmor/bases/io/file.hpp"
#include "velmor/bases/io/file_region.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::creator {

using bases::io::Whence;
using bases::types::Size;

// Whether a content should go to a compressed cluster.
enum class ContentHint : std::uint8_t { Compressed = 0, Raw = 1, Detect = 2 };

class InputReader;

namespace private_ {
// An open file positioned at the content's first byte; the writer copies `size` bytes from it.
using bases::io::FileRegion;

// The copy form of a content: a file region, or the source itself read as a stream to its end.
using MaybeFileReader = std::variant<FileRegion, std::unique_ptr<InputReader>>;
}  // namespace private_
using private_::MaybeFileReader;

// A readable, seekable content source that knows its size.
// Reading from its start yields exactly size() bytes, then the end.
class InputReader {
 public:
  virtual ~InputReader() = default;

  // Reads up to buffer.size() bytes at the current position; 0 at the end.
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
  virtual std::uint64_t seek(Whence whence, std::int64_t offset) = 0;
  virtual Size size() const = 0;

  std::uint64_t tell() { return seek(Whence::Current, 0); }
  void rewind() { seek(Whence::Start, 0); }
  // Fails with an Io error when the source ends first.
  void read_exact(std::span<std::uint8_t> buffer);
  // Reads from the current position to the end.
  bases::types::Bytes read_to_end();

 protected:
  // A source over a file region hands the region over; others are copied as streams.
  virtual std::optional<private_::FileRegion> take_file_region() { return std::nullopt; }
  friend MaybeFileReader get_file_source(std::unique_ptr<InputReader> source);
};

// Consumes the source and returns the form the writer copies it in.
MaybeFileReader get_file_source(std::unique_ptr<InputReader> source);

// A cursor over an owned buffer; its size is the buffer's length whatever the position.
class MemoryInputReader : public InputReader {
 public:
  explicit MemoryInputReader(bases::types::Bytes data) : data_(std::move(data)) {}
  std::size_t read(std::span<std::uint8_t> buffer) override;
  std::uint64_t seek(Whence whence, std::int64_t offset) override;
  Size size() const override { return data_.size(); }
  const bases::types::Bytes& data() const { return data_; }

 private:
  bases::types::Bytes data_;
  std::uint64_t position_ = 0;
};

}  // namespace velmor::creator
