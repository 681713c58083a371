#include "velmor/reader/directory_pack/index.hpp"

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/common/index_tail.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"

namespace velmor::reader::directory_pack::index {

namespace tail = common::index_tail;
// The fields are read in this order.
static_assert(tail::store == 0 && tail::entry_count == 4 && tail::entry_offset == 8 && tail::free_data == 12 &&
              tail::index_key == 16 && tail::name == 17);

IndexHeader IndexHeader::parse(bases::parse::Parser& parser) {
  IndexHeader out;
  out.store_id = bases::types::EntryStoreIdx(parser.read_u32());
  out.entry_count = bases::types::EntryCount(parser.read_u32());
  out.entry_offset = bases::types::EntryIdx(parser.read_u32());
  out.free_data = parser.read_u32();
  out.index_key = parser.read_u8();
  out.name = bases::parse::PString::parse(parser).to_text();
  return out;
}

std::shared_ptr<const entry_store::EntryStore> IndexHeader::get_store(const EntryStorage& storage) const {
  return storage.get_entry_store(store_id);
}

}  // namespace velmor::reader::directory_pack::index
