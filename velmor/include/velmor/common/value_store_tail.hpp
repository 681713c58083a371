// The tails of the two value-store kinds. Plain: kind, data size (u64). Indexed: the head below
// (kind, value count, offset size w), then the data size (w bytes) and the end offsets of values 0
// to n - 2 (w bytes each): 10 + w * n bytes, 11 when n = 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::common::value_store_tail {

namespace record = bases::record;

enum class ValueStoreKind : std::uint8_t { Plain = 0, Indexed = 1 };

// The kind byte leads both tails; the reader tells them apart by it before reading the rest.
inline constexpr std::size_t kind_size = 1;

namespace plain {
struct Tail {
  static constexpr std::size_t size = 9;

  std::uint64_t data_size = 0;

  static constexpr auto layout = record::layout<size>(std::tuple{
      record::fixed_code(0, ValueStoreKind::Plain),
      record::u64(1, &Tail::data_size),
  });
};
}  // namespace plain

namespace indexed {
struct Head {
  static constexpr std::size_t size = 10;

  std::uint64_t value_count = 0;
  bases::types::ByteSize offset_size = bases::types::ByteSize::U1;

  static constexpr auto layout = record::layout<size>(std::tuple{
      record::fixed_code(0, ValueStoreKind::Indexed),
      record::u64(1, &Head::value_count),
      record::code(9, &Head::offset_size),
  });
};
inline constexpr std::size_t empty_size = Head::size + 1;
// Tail size with n values whose data size needs w bytes.
constexpr std::size_t size_for(std::uint64_t n, unsigned w) { return n == 0 ? empty_size : Head::size + w * n; }
}  // namespace indexed

}  // namespace velmor::common::value_store_tail
