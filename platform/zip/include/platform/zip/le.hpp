// Little-endian fields of zip records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::zip {

// The span does not check indexes, so callers make sure at + 2 bytes exist; bytes 50 4b give
// 0x4b50.
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Widened before the shift, since a promoted uint16_t is a signed int and a high half from 0x8000
// would reach its sign bit.
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
// The high half must be 64 bits wide first: shifting a 32-bit value by 32 is undefined.
inline std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

}  // namespace platform::zip
