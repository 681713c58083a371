#include "velmor/bases/crc32.hpp"

#include <array>

namespace velmor::bases::crc {

namespace {
// Byte-at-a-time table of the non-reflected polynomial, indexed by the register's top byte.
constexpr std::array<std::uint32_t, 256> make_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t reg = i << 24;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ polynomial : reg << 1;
    table[i] = reg;
  }
  return table;
}
constexpr auto table = make_table();
}  // namespace

void Crc32::update(std::span<const std::uint8_t> bytes) {
  std::uint32_t reg = state_;
  for (std::uint8_t byte : bytes) reg = (reg << 8) ^ table[((reg >> 24) ^ byte) & 0xFF];
  state_ = reg;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  Crc32 crc;
  crc.update(bytes);
  return crc.value();
}

}  // namespace velmor::bases::crc
