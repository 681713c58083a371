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

// Slicing by 8: tables[k][i] is the register after byte i and k more zero bytes, so that eight
// bytes fold in with independent lookups. Same result as the byte-at-a-time loop, several times faster.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  t[0] = make_table();
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
  return t;
}
constexpr auto tables = make_tables();
}  // namespace

void Crc32::update(std::span<const std::uint8_t> bytes) {
  std::uint32_t reg = state_;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    reg ^= std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    reg = tables[7][reg >> 24] ^ tables[6][(reg >> 16) & 0xFF] ^ tables[5][(reg >> 8) & 0xFF] ^ tables[4][reg & 0xFF] ^
          tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
  }
  for (; n > 0; ++p, --n) reg = (reg << 8) ^ table[((reg >> 24) ^ *p) & 0xFF];
  state_ = reg;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  Crc32 crc;
  crc.update(bytes);
  return crc.value();
}

}  // namespace velmor::bases::crc
