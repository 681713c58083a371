// A half-open range of entries and the binary search over it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "velmor/bases/types.hpp"

namespace velmor::reader::directory_pack::index {
struct IndexHeader;
}

namespace velmor::reader::directory_pack::range {

using bases::types::EntryCount;
using bases::types::EntryIdx;

// How an entry orders against the sought value; errors are thrown.
class CompareTrait {
 public:
  virtual ~CompareTrait() = default;
  virtual std::strong_ordering compare_entry(EntryIdx idx) = 0;
};

struct Range {
  EntryIdx begin;
  EntryIdx end;

  // [offset, offset + count); a range that does not fit 32 bits is a format error.
  static Range from_offset_count(EntryIdx offset, EntryCount count);
  static Range from(const index::IndexHeader& index);
  // The same, refused with a format error unless it lies within the first `entry_count` entries
  // (the children of a directory, whose first_child and nb_children come from the file).
  static Range checked(std::uint64_t offset, std::uint64_t count, EntryCount entry_count);

  EntryCount count() const { return EntryCount(end.value - begin.value); }
  bool is_empty() const { return begin.value >= end.value; }

  // Position (relative to begin) of an entry that compares equal, or none.
  std::optional<std::uint32_t> find(CompareTrait& comparator) const;

  bool operator==(const Range&) const = default;
};

}  // namespace velmor::reader::directory_pack::range
