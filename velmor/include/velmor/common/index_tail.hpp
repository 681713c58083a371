// The tail of an index (an index has no data block): store (u32), entry count (u32), entry
// offset (u32), free data (u32), index key (u8), name (PString). 18 + L bytes.
#pragma once

#include <cstddef>

namespace velmor::common::index_tail {

inline constexpr std::size_t store = 0;
inline constexpr std::size_t entry_count = 4;
inline constexpr std::size_t entry_offset = 8;
inline constexpr std::size_t free_data = 12;
inline constexpr std::size_t index_key = 16;
inline constexpr std::size_t name = 17;
inline constexpr std::size_t fixed_size = 18;
inline constexpr std::size_t max_name = 255;

}  // namespace velmor::common::index_tail
