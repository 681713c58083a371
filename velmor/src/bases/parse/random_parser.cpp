/*
 * Reads little-endian integers at offsets given by the caller, keeping no position between calls.
 * Each read takes a slice of exactly the needed width from read_slice, which is left to deal with
 * bounds, and hands it to decode_usized.
 */
#include "velmor/bases/parse/random_parser.hpp"

namespace velmor::bases::parse {

std::uint8_t RandomParser::read_u8(Offset offset) const { return read_slice(offset, 1).bytes()[0]; }

std::uint16_t RandomParser::read_u16(Offset offset) const {
  return static_cast<std::uint16_t>(decode_usized(read_slice(offset, 2).bytes(), ByteSize::U2));
}

std::uint32_t RandomParser::read_u32(Offset offset) const {
  return static_cast<std::uint32_t>(decode_usized(read_slice(offset, 4).bytes(), ByteSize::U4));
}

std::uint64_t RandomParser::read_u64(Offset offset) const {
  return decode_usized(read_slice(offset, 8).bytes(), ByteSize::U8);
}

std::uint64_t RandomParser::read_usized(Offset offset, ByteSize n) const {
  return decode_usized(read_slice(offset, types::byte_count(n)).bytes(), n);
}

}  // namespace velmor::bases::parse
