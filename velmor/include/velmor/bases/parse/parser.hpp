// The sequential decoder of little-endian records, and the interface of what it decodes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "velmor/bases/io/source.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::bases::parse {

using types::ByteSize;
using types::Offset;
using types::Size;

// Decodes a run of bytes held as a view or as its own buffer. Reading past the end throws the
// error of kind Other "Out of slice. <n>(<offset>) > <len>" and leaves the offset unchanged.
class SliceParser {
 public:
  // `global_offset`: where the bytes' first byte lies in the source they come from. `keep` holds
  // the source of a view alive for the parser's life (a block cut into memory just for it).
  SliceParser(io::Slice bytes, Offset global_offset, io::SourcePtr keep = {})
      : keep_(std::move(keep)), bytes_(std::move(bytes)), global_offset_(global_offset) {}

  std::span<const std::uint8_t> read_slice(std::size_t n);
  void read_data(std::span<std::uint8_t> buffer);
  void skip(std::size_t n);

  std::uint8_t read_u8();
  std::uint16_t read_u16();
  std::uint32_t read_u32();
  std::uint64_t read_u64();
  std::uint64_t read_usized(ByteSize n);
  std::int64_t read_isized(ByteSize n);

  // Where the next byte lies in the source: format errors report it.
  Offset global_offset() const { return global_offset_ + offset_; }
  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }

 private:
  void check(std::size_t n) const;

  io::SourcePtr keep_;
  io::Slice bytes_;
  Offset global_offset_ = 0;
  std::size_t offset_ = 0;
};

using Parser = SliceParser;

// How a value is decoded from a parser. The default uses a static member `T::parse(Parser&)`;
// the records of velmor::common and the base types are specialised in their own headers.
template <class T>
struct Parsable {
  static T parse(Parser& parser) { return T::parse(parser); }
};

template <class T>
T parse(Parser& parser) {
  return Parsable<T>::parse(parser);
}

// The little-endian value of the first n bytes (1..8) of `bytes`.
std::uint64_t decode_usized(std::span<const std::uint8_t> bytes, ByteSize n);
std::int64_t sign_extend(std::uint64_t value, ByteSize n);

}  // namespace velmor::bases::parse
