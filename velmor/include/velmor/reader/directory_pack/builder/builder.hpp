// What makes one value of an entry from the entry's index: the small per-request readers that
// take from a record only what they need.
#pragma once

#include "velmor/bases/types.hpp"

namespace velmor::reader::directory_pack::builder {

template <class Entry>
class BuilderTrait {
 public:
  using Output = Entry;

  virtual ~BuilderTrait() = default;
  // Errors are thrown.
  virtual Entry create_entry(bases::types::EntryIdx idx) const = 0;
};

}  // namespace velmor::reader::directory_pack::builder
