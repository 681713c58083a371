// The tail of an entry store: the head below (store kind, entry count, flags), then the layout
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::common::entry_store_tail {

namespace record = bases::record;

// Only plain stores are written; the two others are kept for later versions of the format.
enum class StoreKind : std::uint8_t { Plain = 0, Reserved1 = 1, Reserved2 = 2 };

// The reader checks the kind byte before the rest of the head.
inline constexpr std::size_t kind_size = 1;

struct Head {
  static constexpr std::size_t size = 6;

  bases::types::EntryCount entry_count;
  std::uint8_t flags = 0;

  static constexpr auto layout = record::layout<size>(std::tuple{
      record::fixed_code(0, StoreKind::Plain),
      record::u32(1, &Head::entry_count),
      record::u8(5, &Head::flags),
  });
};

// A flag of the flags byte: a CRC after each record (never written).
inline constexpr std::uint8_t entry_checked = 0x01;

}  // namespace velmor::common::entry_store_tail
