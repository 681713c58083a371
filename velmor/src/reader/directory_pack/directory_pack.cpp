/*
 * Opens a directory pack and gives access to its indexes, value stores and entry stores. The
 * header locates three tables of 8-byte pointers, and each pointer gives the size and offset of
 * one item. DirectoryPack parses an item afresh on every request. ValueStorage and EntryStorage
 * sit on top of it and keep parsed stores in slots, so code that shares a storage also shares its
 * stores.
 */
#include "velmor/reader/directory_pack/directory_pack.hpp"

#include <string>

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/records.hpp"

namespace velmor::reader::directory_pack {
namespace {

using bases::types::Offset;
using bases::types::SizedOffset;

constexpr std::size_t pointer_size = 8;
// The store kinds as errors name them.
constexpr const char* value_store_kind = "Value store";
constexpr const char* entry_store_kind = "Entry store";

// A table of 3 pointers covers 24 bytes from at.
bases::parse::CheckReader pointer_table(const bases::parse::Reader& reader, Offset at, std::uint64_t count) {
  return reader.create_check_reader(at, count * pointer_size);
}

// Valid indexes run from 0 to count - 1, so a count of 0 rejects every index.
void check_store_index(const char* what, std::uint64_t idx, std::uint64_t count) {
  if (idx < count) return;
  throw Error::format(std::string(what) + " index (" + std::to_string(idx) + ") is past the store count (" +
                      std::to_string(count) + ")");
}

}  // namespace

DirectoryPack::DirectoryPack(common::PackHeader pack_header, common::DirectoryPackHeader header,
                             bases::parse::Reader reader, bases::parse::CheckReader indexes,
                             bases::parse::CheckReader entry_stores, bases::parse::CheckReader value_stores)
    : pack_header_(pack_header),
      header_(header),
      reader_(std::move(reader)),
      index_ptrs_(std::move(indexes)),
      entry_store_ptrs_(std::move(entry_stores)),
      value_store_ptrs_(std::move(value_stores)) {}

std::shared_ptr<const DirectoryPack> DirectoryPack::open(const bases::parse::Reader& pack) {
  auto cut = pack.source()->cut(pack.region(), false, true);
  bases::parse::Reader reader(std::move(cut.source), cut.region);
  const auto pack_header = reader.parse_block_in<common::PackHeader>(0, common::PackHeader::size);
  if (pack_header.pack_kind != common::PackKind::Directory) throw Error::format("Pack Magic is not DirectoryPack");
  // The 4 bytes skipped here are the CRC that follows the pack header.
  const auto header = reader.parse_block_in<common::DirectoryPackHeader>(common::PackHeader::size + 4,
                                                                         common::DirectoryPackHeader::size);
  auto value_stores = pointer_table(reader, header.value_store_ptr_pos, header.value_store_count);
  auto entry_stores = pointer_table(reader, header.entry_store_ptr_pos, header.entry_store_count);
  auto indexes = pointer_table(reader, header.index_ptr_pos, header.index_count);
  return std::make_shared<const DirectoryPack>(pack_header, header, std::move(reader), std::move(indexes),
                                               std::move(entry_stores), std::move(value_stores));
}

// A linear search that parses index after index until a name matches. If two indexes share a name,
// the one earlier in the table wins. Nothing is cached, so callers that need an index often should
// keep the result.
Index DirectoryPack::get_index_from_name(std::string_view name) const {
  for (std::uint32_t i = 0; i < header_.index_count; ++i) {
    const auto at = index_ptrs_.parse_element<SizedOffset>(i, pointer_size);
    auto index = reader_.parse_block_in<Index>(at.offset, at.size);
    if (index.name == name) return index;
  }
  throw Error::other("Cannot find index " + std::string(name));
}

// Shared by both store kinds. The index is checked before the pointer table is read, so a bad one
// is reported with the name of its store kind.
template <class Store>
Store DirectoryPack::parse_store(const bases::parse::CheckReader& ptrs, std::uint64_t count, const char* what,
                                 std::uint64_t idx) const {
  check_store_index(what, idx, count);
  const auto at = ptrs.parse_element<SizedOffset>(idx, pointer_size);
  return reader_.parse_data_block<Store>(at);
}

ValueStore DirectoryPack::parse_value_store(bases::types::ValueStoreIdx idx) const {
  return parse_store<ValueStore>(value_store_ptrs_, header_.value_store_count, value_store_kind, idx.value);
}

EntryStore DirectoryPack::parse_entry_store(bases::types::EntryStoreIdx idx) const {
  return parse_store<EntryStore>(entry_store_ptrs_, header_.entry_store_count, entry_store_kind, idx.value);
}

// The bounds check must come first, since idx then selects a slot directly. The lambda calls the
// DirectoryPack member function chosen by the derived storage's constructor.
template <class Store, class Idx>
std::shared_ptr<const Store> StoreSlots<Store, Idx>::get(Idx idx) const {
  check_store_index(what_, idx.value, slots_.size());
  return slots_.get(idx.value, [&] { return std::make_shared<const Store>(((*pack_).*parse_)(idx)); });
}

// The template's get is defined in this source file, so the instantiations that other files link
// against must be made here.
template class StoreSlots<ValueStore, bases::types::ValueStoreIdx>;
template class StoreSlots<EntryStore, bases::types::EntryStoreIdx>;

// pack is copied, not moved, into the first argument: the order in which arguments are evaluated
// is unspecified, and a move could leave pack null before value_store_count() is called.
ValueStorage::ValueStorage(std::shared_ptr<const DirectoryPack> pack)
    : StoreSlots(pack, &DirectoryPack::parse_value_store, pack->value_store_count(), value_store_kind) {}

EntryStorage::EntryStorage(std::shared_ptr<const DirectoryPack> pack)
    : StoreSlots(pack, &DirectoryPack::parse_entry_store, pack->entry_store_count(), entry_store_kind) {}

std::shared_ptr<ValueStorage> create_value_storage(std::shared_ptr<const DirectoryPack> pack) {
  return std::make_shared<ValueStorage>(std::move(pack));
}
std::shared_ptr<EntryStorage> create_entry_storage(std::shared_ptr<const DirectoryPack> pack) {
  return std::make_shared<EntryStorage>(std::move(pack));
}

}  // namespace velmor::reader::directory_pack
