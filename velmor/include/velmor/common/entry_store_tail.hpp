// The tail of an entry store: store kind (u8), entry count (u32), flags (u8), then the layout
// block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::common::entry_store_tail {

// Only plain stores are written; the two others are kept for later versions of the format.
enum class StoreKind : std::uint8_t { Plain = 0, Reserved1 = 1, Reserved2 = 2 };

namespace field {
inline constexpr std::size_t kind = 0;
inline constexpr std::size_t entry_count = 1;
inline constexpr std::size_t flags = 5;
inline constexpr std::size_t layout = 6;
}  // namespace field

// A flag of the flags byte: a CRC after each record (never written).
inline constexpr std::uint8_t entry_checked = 0x01;

}  // namespace velmor::common::entry_store_tail
