/*
 * Parses an entry store and returns the bytes of single entries. The builder reads the kind byte
 * and the layout from the tail; finalize then works out how much record data belongs to the store.
 * Records all have the same size, so an entry is found by multiplication alone.
 */
#include "velmor/reader/directory_pack/entry_store.hpp"

#include <string>

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/directory_pack/store_data.hpp"

namespace velmor::reader::directory_pack::entry_store {

using bases::types::Size;

EntryStoreBuilder EntryStoreBuilder::parse(bases::parse::Parser& parser) {
  const std::uint8_t kind = parser.read_u8();
  if (kind == static_cast<std::uint8_t>(StoreKind::Reserved1) ||
      kind == static_cast<std::uint8_t>(StoreKind::Reserved2)) {
    throw Error::format("Unsupported store kind (" + std::to_string(kind) + ")", parser.global_offset());
  }
  if (kind != static_cast<std::uint8_t>(StoreKind::Plain)) {
    throw Error::format("Invalid store kind (" + std::to_string(kind) + ")", parser.global_offset());
  }
  return EntryStoreBuilder{layout::Layout::parse(parser)};
}

EntryStore EntryStore::finalize(EntryStoreBuilder tail, bases::types::Offset tail_offset,
                                const bases::parse::Reader& reader) {
  const auto& layout = tail.layout;
  // Records with a CRC each are never written; addressing them at i × entry size would be wrong.
  if (layout.is_entry_checked) throw Error::format("Entry stores with checked entries are not supported");
  // One factor is converted to Size first so that the product is computed at that width.
  const Size data_size = Size{layout.entry_count.value} * layout.entry_size;
  auto records = store_data(reader, tail_offset, data_size, "Entry store");
  return EntryStore(std::move(tail.layout), std::move(records));
}

bases::io::ByteSlice EntryStore::get_entry(bases::types::EntryIdx idx) const {
  if (idx.value >= layout_.entry_count.value) {
    throw Error::format("Entry index (" + bases::parse::display(idx) + ") is not valid in regard of entry count (" +
                        bases::parse::display(layout_.entry_count) + ")");
  }
  // With 20-byte entries, entry 2 starts 40 bytes into the records and ends at 60. The check above
  // keeps this range within the entry_count records that finalize measured.
  const bases::types::Offset begin = records_.region().begin + Size{idx.value} * layout_.entry_size;
  return bases::io::ByteSlice(*records_.source(), bases::io::Range{begin, begin + layout_.entry_size});
}

}  // namespace velmor::reader::directory_pack::entry_store
