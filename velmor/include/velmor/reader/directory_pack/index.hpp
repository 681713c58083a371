// A named range of one entry store, as its index tail records it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::reader::directory_pack {
class EntryStorage;
namespace entry_store {
class EntryStore;
}
}  // namespace velmor::reader::directory_pack

namespace velmor::reader::directory_pack::index {

struct IndexHeader {
  // The index tail (common::index_tail); the name is UTF-8.
  bases::types::EntryStoreIdx store_id;
  bases::types::EntryCount entry_count;
  bases::types::EntryIdx entry_offset;
  std::uint32_t free_data = 0;
  std::uint8_t index_key = 0;
  std::string name;

  static IndexHeader parse(bases::parse::Parser& parser);

  // The index's entry store, parsed on first use.
  std::shared_ptr<const entry_store::EntryStore> get_store(const EntryStorage& storage) const;
};

using Index = IndexHeader;

}  // namespace velmor::reader::directory_pack::index
