/*
 * Compares the stored name of an entry with a sought byte string: compare_with binds the bytes
 * once, and compare_entry then fetches one record per call and compares its name alone, not its
 * parent.
 */
#include "libkiv/common/comparator.hpp"

namespace libkiv::common {

EntryCompare Comparator::compare_with(std::span<const std::uint8_t> sought) const {
  return EntryCompare(*this, sought);
}

std::strong_ordering EntryCompare::compare_entry(velmor::bases::types::EntryIdx idx) {
  const auto record = comparator_.store_->get_entry(idx);
  return comparator_.name_.create(record).partial_cmp(sought_);
}

}  // namespace libkiv::common
