// The container's CRC-32: polynomial 0x1EDC6F41, initial 0xFFFFFFFF, not reflected,
// no final XOR; stored big-endian right after the bytes it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::bases::crc {

inline constexpr std::uint32_t polynomial = 0x1EDC6F41;
inline constexpr std::uint32_t initial = 0xFFFFFFFF;
inline constexpr std::size_t crc_size = 4;

class Crc32 {
 public:
  void update(std::span<const std::uint8_t> bytes);
  std::uint32_t value() const { return state_; }

 private:
  std::uint32_t state_ = initial;
};

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace velmor::bases::crc
