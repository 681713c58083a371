// A named range of one entry store, as its index tail records it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/index_tail.hpp"

namespace velmor::reader::directory_pack {
class EntryStorage;
namespace entry_store {
class EntryStore;
}
}  // namespace velmor::reader::directory_pack

namespace velmor::reader::directory_pack::index {

// The index tail: its head, then its name, in UTF-8.
struct IndexHeader : common::index_tail::Head {
  std::string name;

  static IndexHeader parse(bases::parse::Parser& parser);

  // The index's entry store, parsed on first use.
  std::shared_ptr<const entry_store::EntryStore> get_store(const EntryStorage& storage) const;
};

using Index = IndexHeader;

}  // namespace velmor::reader::directory_pack::index
