/*
 * Parses the header of a directory index and resolves the entry store it refers to.
 */
#include "velmor/reader/directory_pack/index.hpp"

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/record/read.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"

namespace velmor::reader::directory_pack::index {

IndexHeader IndexHeader::parse(bases::parse::Parser& parser) {
  IndexHeader out;
  // Fills only the Head base of out. The name comes next in the stream, so it must be read second.
  static_cast<common::index_tail::Head&>(out) = bases::record::read<common::index_tail::Head>(parser);
  out.name = bases::parse::PString::parse(parser).to_text();
  return out;
}

std::shared_ptr<const entry_store::EntryStore> IndexHeader::get_store(const EntryStorage& storage) const {
  return storage.get_entry_store(store);
}

}  // namespace velmor::reader::directory_pack::index
