/*
 * Decodes single fields of a raw tar header block and judges a block as a whole: all zero,
 * checksum, ustar magic. Nothing here keeps state or throws. A number that cannot be held comes
 * back as false, and is_negative_number then tells a negative one from a malformed one.
 */
#include "platform/tar/header.hpp"

#include <algorithm>
#include <cstring>

namespace platform::tar::header {

std::string_view text(std::span<const std::uint8_t> block, Field f) {
  const auto bytes = field(block, f);
  const auto end = std::find(bytes.begin(), bytes.end(), 0);
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

bool parse_number(std::span<const std::uint8_t> bytes, std::uint64_t& value) {
  value = 0;
  if (bytes.empty()) return true;
  if (bytes[0] & 0x80) {
    // Base-256, big-endian two's complement; 0xFF leads a negative number.
    if (bytes[0] == 0xFF) return false;
    std::uint64_t v = bytes[0] & 0x7F;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      // A set bit in the top byte would be lost by the next shift: 0x80, 1 and ten zero bytes fail
      // here once the 1 has reached bit 56.
      if (v >> 56) return false;
      v = (v << 8) | bytes[i];
    }
    value = v;
    return true;
  }
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == ' ') ++i;
  std::uint64_t v = 0;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
    if (v >> 61) return false;
    v = (v << 3) | static_cast<std::uint64_t>(bytes[i] - '0');
  }
  // Only NULs and spaces may follow the digits, so "128" fails at the 8, while an all-blank field
  // is 0.
  for (; i < bytes.size(); ++i) {
    if (bytes[i] != 0 && bytes[i] != ' ') return false;
  }
  value = v;
  return true;
}

bool is_negative_number(std::span<const std::uint8_t> bytes) { return !bytes.empty() && bytes[0] == 0xFF; }

bool is_zero_block(Block block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

bool checksum_matches(Block block) {
  std::uint64_t stored = 0;
  if (!parse_number(field(block, checksum), stored)) return false;
  std::int64_t signed_sum = 0;
  std::uint64_t unsigned_sum = 0;
  for (std::size_t i = 0; i < block_size; ++i) {
    const bool in_field = i >= checksum.offset && i < checksum.offset + checksum.size;
    // The sum counts the checksum field itself as spaces, whatever it holds.
    const std::uint8_t b = in_field ? ' ' : block[i];
    unsigned_sum += b;
    signed_sum += static_cast<std::int8_t>(b);
  }
  return stored == unsigned_sum || static_cast<std::int64_t>(stored) == signed_sum;
}

bool is_ustar(Block block) {
  const auto m = field(block, magic);
  const auto v = field(block, version);
  return std::memcmp(m.data(), ustar_magic.data(), m.size()) == 0 &&
         std::memcmp(v.data(), ustar_version.data(), v.size()) == 0;
}

}  // namespace platform::tar::header
