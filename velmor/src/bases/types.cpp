/*
 * Formats offsets and sizes for messages, packs a size and an offset into one 64-bit value, and
 * picks byte widths for integers. The checked conversions throw an Error when a value does not
 * fit.
 */
#include "velmor/bases/types.hpp"

#include <string>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::types {

std::string display_offset(Offset offset) { return "Offset : " + std::to_string(offset); }
std::string debug_offset(Offset offset) { return "Offset(" + std::to_string(offset) + ")"; }
std::string display_size(Size size) { return "Size : " + std::to_string(size); }

std::uint64_t SizedOffset::to_u64() const {
  if (size > max_size) {
    throw Error::other("Tail of " + std::to_string(size) + " bytes does not fit a SizedOffset");
  }
  if (offset > max_offset) {
    throw Error::other("Position " + std::to_string(offset) + " does not fit a SizedOffset");
  }
  // The offset takes the upper 48 bits and the size the lower 16: offset 5 with size 3 gives
  // 0x50003. The checks come first because a larger size would spill into the offset.
  return (offset << 16) | size;
}

SizedOffset SizedOffset::from_u64(std::uint64_t value) { return SizedOffset{value & 0xFFFF, value >> 16}; }

ByteSize byte_size_from(unsigned width) {
  if (width < 1 || width > 8) throw Error::other_static("Not a valid size of ByteSize");
  return static_cast<ByteSize>(width);
}

ByteSize needed_bytes(std::uint64_t value) {
  // Zero still needs one byte; 255 gives 1 and 256 gives 2. Stopping at 8 avoids a shift by 64,
  // which is undefined.
  unsigned width = 1;
  while (width < 8 && (value >> (8 * width)) != 0) ++width;
  return static_cast<ByteSize>(width);
}

void late_read_empty() { internal_failure("A late value was read before it was set"); }

}  // namespace velmor::bases::types
