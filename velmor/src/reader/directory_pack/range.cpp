/*
 * Builds half-open ranges of entry indexes and binary-searches them. One factory only guards the
 * 32-bit end, the other also checks against a known number of entries. The search sees entries
 * through the comparator alone.
 */
#include "velmor/reader/directory_pack/range.hpp"

#include <limits>
#include <string>

#include "velmor/bases/types/error.hpp"
#include "velmor/reader/directory_pack/index.hpp"

namespace velmor::reader::directory_pack::range {

Range Range::from_offset_count(EntryIdx offset, EntryCount count) {
  // Adding in 64 bits keeps the sum from wrapping before the test: offset 4294967295 with count 1
  // gives 4294967296 and throws.
  const std::uint64_t end = std::uint64_t{offset.value} + count.value;
  if (end > std::numeric_limits<std::uint32_t>::max()) {
    throw Error::format("Range of " + std::to_string(count.value) + " entries from " + std::to_string(offset.value) +
                        " does not fit the entry indexes");
  }
  return Range{offset, EntryIdx(static_cast<std::uint32_t>(end))};
}

Range Range::from(const index::IndexHeader& index) { return from_offset_count(index.entry_offset, index.entry_count); }

Range Range::checked(std::uint64_t offset, std::uint64_t count, EntryCount entry_count) {
  // The first test keeps the subtraction from underflowing. With 10 entries, offset 8 and count 2
  // pass, while count 3 throws.
  if (offset > entry_count.value || count > entry_count.value - offset) {
    throw Error::format("Range of " + std::to_string(count) + " entries from " + std::to_string(offset) +
                        " runs past the entries (" + std::to_string(entry_count.value) + ")");
  }
  return Range{EntryIdx(static_cast<std::uint32_t>(offset)), EntryIdx(static_cast<std::uint32_t>(offset + count))};
}

// The result is relative to begin, and the entries must already be sorted in the comparator's
// order.
std::optional<std::uint32_t> Range::find(CompareTrait& comparator) const {
  if (is_empty()) return std::nullopt;
  std::uint32_t low = 0;
  std::uint32_t high = end.value - begin.value;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const auto order = comparator.compare_entry(EntryIdx(begin.value + mid));
    if (order == std::strong_ordering::equal) return mid;
    // The order is that of the entry against the sought value, so greater drops the upper half.
    if (order == std::strong_ordering::greater) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return std::nullopt;
}

}  // namespace velmor::reader::directory_pack::range
