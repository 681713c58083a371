// The local file header that precedes each entry's data.
#pragma once

#include <cstdint>
#include <span>

namespace platform::zip {

struct LocalHeader {
  static constexpr std::uint32_t record_signature = 0x04034b50;
  static constexpr std::size_t fixed_size = 30;  // before the name and extra field
  static constexpr std::size_t name_size_at = 26;
  static constexpr std::size_t extra_size_at = 28;

  std::uint16_t name_size = 0;
  std::uint16_t extra_size = 0;

  // bytes: the fixed_size bytes at `offset` in the file.
  static LocalHeader parse(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  std::uint64_t data_start(std::uint64_t offset) const { return offset + fixed_size + name_size + extra_size; }
};

}  // namespace platform::zip
