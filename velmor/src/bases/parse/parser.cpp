/*
 * Walks a byte slice from front to back and turns fixed-width little-endian fields into integers.
 * Reads and skips pass through check before offset_ moves, so a failed read throws and leaves the
 * position as it was.
 */
#include "velmor/bases/parse/parser.hpp"

#include <cstring>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::parse {

void SliceParser::check(std::size_t n) const {
  const std::size_t len = bytes_.size();
  // Subtracting keeps a huge n from wrapping the sum offset_ + n; it relies on offset_ never being
  // beyond len.
  if (n <= len - offset_) return;
  throw Error::other("Out of slice. " + std::to_string(n) + "(" + std::to_string(offset_) + ") > " +
                     std::to_string(len));
}

std::span<const std::uint8_t> SliceParser::read_slice(std::size_t n) {
  check(n);
  const auto out = bytes_.bytes().subspan(offset_, n);
  offset_ += n;
  return out;
}

void SliceParser::read_data(std::span<std::uint8_t> buffer) {
  const auto bytes = read_slice(buffer.size());
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
}

void SliceParser::skip(std::size_t n) {
  check(n);
  offset_ += n;
}

std::uint64_t decode_usized(std::span<const std::uint8_t> bytes, ByteSize n) {
  const unsigned width = types::byte_count(n);
  std::uint64_t value = 0;
  // Lowest byte first: 34 12 at width 2 gives 0x1234. The caller must supply at least width bytes.
  for (unsigned i = 0; i < width; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

std::int64_t sign_extend(std::uint64_t value, ByteSize n) {
  // Moves the value's sign bit up to bit 63 so that the shift back copies it down: 0xFE at width 1
  // shifts by 56 and returns -2.
  const unsigned shift = 64 - 8 * types::byte_count(n);
  return static_cast<std::int64_t>(value << shift) >> shift;
}

std::uint8_t SliceParser::read_u8() { return read_slice(1)[0]; }
std::uint16_t SliceParser::read_u16() { return static_cast<std::uint16_t>(decode_usized(read_slice(2), ByteSize::U2)); }
std::uint32_t SliceParser::read_u32() { return static_cast<std::uint32_t>(decode_usized(read_slice(4), ByteSize::U4)); }
std::uint64_t SliceParser::read_u64() { return decode_usized(read_slice(8), ByteSize::U8); }

std::uint64_t SliceParser::read_usized(ByteSize n) { return decode_usized(read_slice(types::byte_count(n)), n); }

std::int64_t SliceParser::read_isized(ByteSize n) { return sign_extend(read_usized(n), n); }

}  // namespace velmor::bases::parse
