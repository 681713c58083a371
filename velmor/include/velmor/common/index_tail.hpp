// The tail of an index (an index has no data block): the head below, then the name as a PString.
// 18 + L bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::common::index_tail {

namespace record = bases::record;

struct Head {
  static constexpr std::size_t size = 17;

  bases::types::EntryStoreIdx store;
  bases::types::EntryCount entry_count;
  bases::types::EntryIdx entry_offset;
  std::uint32_t free_data = 0;
  std::uint8_t index_key = 0;

  static constexpr auto layout = record::layout<size>(std::tuple{
      record::u32(0, &Head::store),
      record::u32(4, &Head::entry_count),
      record::u32(8, &Head::entry_offset),
      record::u32(12, &Head::free_data),
      record::u8(16, &Head::index_key),
  });
};

// The head and the name's length byte.
inline constexpr std::size_t fixed_size = Head::size + 1;
inline constexpr std::size_t max_name = 255;

}  // namespace velmor::common::index_tail
