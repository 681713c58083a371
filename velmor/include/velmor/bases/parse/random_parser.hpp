// Values read at given positions of a byte range (an entry record, a blob).
#pragma once

#include <cstdint>

#include "velmor/bases/io/source.hpp"
#include "velmor/bases/parse/parser.hpp"

namespace velmor::bases::parse {

class RandomParser {
 public:
  virtual ~RandomParser() = default;

  // The `size` bytes at `offset` from the range's start.
  virtual io::Slice read_slice(Offset offset, Size size) const = 0;
  // A parser over the range from `offset` on.
  virtual SliceParser create_parser(Offset offset) const = 0;

  std::uint8_t read_u8(Offset offset) const;
  std::uint16_t read_u16(Offset offset) const;
  std::uint32_t read_u32(Offset offset) const;
  std::uint64_t read_u64(Offset offset) const;
  std::uint64_t read_usized(Offset offset, ByteSize n) const;
};

}  // namespace velmor::bases::parse
