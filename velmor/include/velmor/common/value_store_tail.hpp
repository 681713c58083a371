// The tails of the two value-store kinds. Plain: kind, data size (u64). Indexed: kind, value
// count (u64), offset size w (u8), data size (w bytes), then the end offsets of values 0 to n - 2
// (w bytes each): 10 + w * n bytes, 11 when n = 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::common::value_store_tail {

enum class ValueStoreKind : std::uint8_t { Plain = 0, Indexed = 1 };

namespace plain {
inline constexpr std::size_t kind = 0;
inline constexpr std::size_t data_size = 1;
inline constexpr std::size_t size = 9;
}  // namespace plain

namespace indexed {
inline constexpr std::size_t kind = 0;
inline constexpr std::size_t value_count = 1;
inline constexpr std::size_t offset_size = 9;
inline constexpr std::size_t data_size = 10;
inline constexpr std::size_t fixed_size = 10;
inline constexpr std::size_t empty_size = 11;
// Tail size with n values whose data size needs w bytes.
constexpr std::size_t size_for(std::uint64_t n, unsigned w) { return n == 0 ? empty_size : fixed_size + w * n; }
}  // namespace indexed

}  // namespace velmor::common::value_store_tail
