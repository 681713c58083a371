// The layout block that ends an entry store's tail: entry size (u16), variant count (u8),
// descriptor count (u8), then the property descriptors.
#pragma once

#include <cstddef>

namespace velmor::common::layout_block {

namespace field {
inline constexpr std::size_t entry_size = 0;
inline constexpr std::size_t variant_count = 2;
inline constexpr std::size_t descriptor_count = 3;
inline constexpr std::size_t descriptors = 4;
}  // namespace field

}  // namespace velmor::common::layout_block
