// The local file header that precedes each entry's data.
#pragma once

#include <cstdint>
#include <span>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"

namespace platform::zip {

namespace record = velmor::bases::record;

struct LocalHeader {
  static constexpr std::uint32_t record_signature = 0x04034b50;
  static constexpr std::size_t fixed_size = 30;  // before the name and extra field

  std::uint16_t name_size = 0;
  std::uint16_t extra_size = 0;

  // Only the sizes that place the data are read; the central header is trusted for the rest.
  static constexpr auto layout = record::layout<fixed_size>(std::tuple{
      record::signature(0, record_signature),
      record::u16(26, &LocalHeader::name_size),
      record::u16(28, &LocalHeader::extra_size),
  });

  // bytes: the fixed_size bytes at `offset` in the file.
  static LocalHeader parse(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  std::uint64_t data_start(std::uint64_t offset) const { return offset + fixed_size + name_size + extra_size; }
};

}  // namespace platform::zip
