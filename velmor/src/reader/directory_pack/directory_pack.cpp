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

bases::parse::CheckReader pointer_table(const bases::parse::Reader& reader, Offset at, std::uint64_t count) {
  return reader.create_check_reader(at, count * pointer_size);
}

std::string store_index_error(const char* what, std::uint64_t idx, std::uint64_t count) {
  return std::string(what) + " index (" + std::to_string(idx) + ") is past the store count (" + std::to_string(count) +
         ")";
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
  const auto header = reader.parse_block_in<common::DirectoryPackHeader>(common::PackHeader::size + 4,
                                                                         common::DirectoryPackHeader::size);
  auto value_stores = pointer_table(reader, header.value_store_ptr_pos, header.value_store_count);
  auto entry_stores = pointer_table(reader, header.entry_store_ptr_pos, header.entry_store_count);
  auto indexes = pointer_table(reader, header.index_ptr_pos, header.index_count);
  return std::make_shared<const DirectoryPack>(pack_header, header, std::move(reader), std::move(indexes),
                                               std::move(entry_stores), std::move(value_stores));
}

Index DirectoryPack::get_index_from_name(std::string_view name) const {
  for (std::uint32_t i = 0; i < header_.index_count; ++i) {
    const auto at = index_ptrs_.parse_element<SizedOffset>(i, pointer_size);
    auto index = reader_.parse_block_in<Index>(at.offset, at.size);
    if (index.name == name) return index;
  }
  throw Error::other("Cannot find index " + std::string(name));
}

ValueStore DirectoryPack::parse_value_store(bases::types::ValueStoreIdx idx) const {
  if (idx.value >= header_.value_store_count) {
    throw Error::format(store_index_error("Value store", idx.value, header_.value_store_count));
  }
  const auto at = value_store_ptrs_.parse_element<SizedOffset>(idx.value, pointer_size);
  return reader_.parse_data_block<ValueStore>(at);
}

EntryStore DirectoryPack::parse_entry_store(bases::types::EntryStoreIdx idx) const {
  if (idx.value >= header_.entry_store_count) {
    throw Error::format(store_index_error("Entry store", idx.value, header_.entry_store_count));
  }
  const auto at = entry_store_ptrs_.parse_element<SizedOffset>(idx.value, pointer_size);
  return reader_.parse_data_block<EntryStore>(at);
}

ValueStorage::ValueStorage(std::shared_ptr<const DirectoryPack> pack)
    : pack_(std::move(pack)), slots_(pack_->value_store_count()) {}

std::shared_ptr<const ValueStore> ValueStorage::get_value_store(bases::types::ValueStoreIdx idx) const {
  if (idx.value >= slots_.size()) throw Error::format(store_index_error("Value store", idx.value, slots_.size()));
  return slots_.get(idx.value, [&] { return std::make_shared<const ValueStore>(pack_->parse_value_store(idx)); });
}

EntryStorage::EntryStorage(std::shared_ptr<const DirectoryPack> pack)
    : pack_(std::move(pack)), slots_(pack_->entry_store_count()) {}

std::shared_ptr<const EntryStore> EntryStorage::get_entry_store(bases::types::EntryStoreIdx idx) const {
  if (idx.value >= slots_.size()) throw Error::format(store_index_error("Entry store", idx.value, slots_.size()));
  return slots_.get(idx.value, [&] { return std::make_shared<const EntryStore>(pack_->parse_entry_store(idx)); });
}

std::shared_ptr<ValueStorage> create_value_storage(std::shared_ptr<const DirectoryPack> pack) {
  return std::make_shared<ValueStorage>(std::move(pack));
}
std::shared_ptr<EntryStorage> create_entry_storage(std::shared_ptr<const DirectoryPack> pack) {
  return std::make_shared<EntryStorage>(std::move(pack));
}

}  // namespace velmor::reader::directory_pack
