// Random-access byte sources: the archive file, blocks of it held in memory, a decoding cluster.
// A source is always held through a shared handle; the parsers address its bytes by position alone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velmor/bases/types.hpp"

namespace velmor::bases::io {

using types::Offset;
using types::Size;

// A half-open byte range [begin, end) of a source.
struct Range {
  Offset begin = 0;
  Offset end = 0;

  // Refuses (kind Other, "Out of slice. ...") a range whose end does not fit 64 bits.
  static Range from_offset_size(Offset begin, Size size);
  Size size() const { return end >= begin ? end - begin : 0; }
  bool operator==(const Range&) const = default;
  // "Range { begin: Offset(1), end: Offset(2) }".
  std::string debug() const;
};

// The bytes of a range: a view into the source's memory, or a buffer of its own.
// The view stays valid as long as the caller holds a handle on the source.
class Slice {
 public:
  Slice() = default;
  static Slice view(std::span<const std::uint8_t> bytes);
  static Slice owned(std::vector<std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const {
    return is_view_ ? std::span<const std::uint8_t>(view_) : std::span<const std::uint8_t>(owned_);
  }
  std::size_t size() const { return bytes().size(); }
  bool is_view() const { return is_view_; }

 private:
  std::span<const std::uint8_t> view_;
  std::vector<std::uint8_t> owned_;
  bool is_view_ = true;
};

class Source;
using SourcePtr = std::shared_ptr<Source>;

// A source and a range of it.
struct CutResult {
  SourcePtr source;
  Range region;
};

// Every source is made through std::make_shared (cut hands out further handles on itself).
// Every operation refuses a range whose begin lies after its end, or that runs past the source.
class Source : public std::enable_shared_from_this<Source> {
 public:
  virtual ~Source() = default;

  virtual Size size() const = 0;
  // Fills the whole buffer with the bytes at `offset`, or throws.
  virtual void read_exact(Offset offset, std::span<std::uint8_t> buffer) = 0;
  // Copies up to buffer.size() bytes from `offset`; fewer near the end, 0 at the end.
  virtual std::size_t read(Offset offset, std::span<std::uint8_t> buffer) = 0;
  // The bytes of `range`; with `check`, the 4 bytes after the range are its CRC-32 and are
  // verified first.
  virtual Slice get_slice(Range range, bool check) = 0;
  // A source and a range of it holding the bytes of `range`: moved into memory with `in_memory`,
  // verified with `check`. Positions in the result count from the returned source's first byte.
  virtual CutResult cut(Range range, bool check, bool in_memory) = 0;
  virtual std::string display() const = 0;
  // The error of a read of `range` that runs past this source's end: "Out of slice. <end>
  // (<begin>) > <size>", unless the source knows better (a file that ends too early).
  [[noreturn]] virtual void refuse_past_end(Range range) const;

  SourcePtr handle() { return shared_from_this(); }
};

// "Source{Size:Size : 4096}".
std::string debug(const Source& source);

// Verifies a block whose last 4 bytes are the big-endian CRC-32 of the bytes before them.
// A mismatch is the format error "Not a valid checksum : [..]. Found is [..]"; of a block longer
// than checksum_shown_bytes only its first and last bytes are listed, with the count of the rest.
inline constexpr std::size_t checksum_shown_bytes = 64;
void assert_slice_crc(std::span<const std::uint8_t> block);

}  // namespace velmor::bases::io
