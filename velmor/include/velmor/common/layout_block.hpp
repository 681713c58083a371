// The layout block that ends an entry store's tail: the head below (entry size, variant count,
// descriptor count), then the property descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"

namespace velmor::common::layout_block {

namespace record = bases::record;

struct Head {
  static constexpr std::size_t size = 4;

  std::uint16_t entry_size = 0;
  std::uint8_t variant_count = 0;
  std::uint8_t descriptor_count = 0;

  static constexpr auto layout = record::layout<size>(std::tuple{
      record::u16(0, &Head::entry_size),
      record::u8(2, &Head::variant_count),
      record::u8(3, &Head::descriptor_count),
  });
};

}  // namespace velmor::common::layout_block
