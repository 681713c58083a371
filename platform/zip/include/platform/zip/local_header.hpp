// The local file header that precedes each entry's data.
#pragma once

#include <cstdint>
#include <span>

namespace platform::zip {

struct LocalHeader {
  static constexpr std::uint32_t kSignature = 0x04034b50;
  static constexpr std::size_t kSize = 30;  // before the name and extra field
  static constexpr std::size_t kNameSize = 26;
  static constexpr std::size_t kExtraSize = 28;

  std::uint16_t name_size = 0;
  std::uint16_t extra_size = 0;

  // bytes: the kSize bytes at `offset` in the file.
  static LocalHeader parse(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  std::uint64_t data_start(std::uint64_t offset) const { return offset + kSize + name_size + extra_size; }
};

}  // namespace platform::zip
