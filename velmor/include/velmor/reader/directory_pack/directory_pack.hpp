// The reader of a directory pack: named indexes, entry stores and value stores. The whole pack is
// held in memory; stores are parsed on first use and then kept by the storages.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "velmor/bases/parse/reader.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/reader/directory_pack/entry_store.hpp"
#include "velmor/reader/directory_pack/index.hpp"
#include "velmor/reader/directory_pack/value_store.hpp"
#include "velmor/reader/once_slots.hpp"

namespace velmor::reader::directory_pack {

using entry_store::EntryStore;
using index::Index;
using value_store::ValueStore;

class DirectoryPack {
 public:
  // Validates both headers and loads the three pointer tables; no store or index is parsed.
  static std::shared_ptr<const DirectoryPack> open(const bases::parse::Reader& pack);

  // Reads the index tails in table order; none of that name is kind Other
  // "Cannot find index <name>".
  Index get_index_from_name(std::string_view name) const;

  // Parse a store afresh; an index past the table is a format error.
  ValueStore parse_value_store(bases::types::ValueStoreIdx idx) const;
  EntryStore parse_entry_store(bases::types::EntryStoreIdx idx) const;

  const common::PackHeader& pack_header() const { return pack_header_; }
  const common::DirectoryPackHeader& header() const { return header_; }
  std::uint8_t value_store_count() const { return header_.value_store_count; }
  std::uint32_t entry_store_count() const { return header_.entry_store_count; }
  std::uint32_t index_count() const { return header_.index_count; }

  DirectoryPack(common::PackHeader pack_header, common::DirectoryPackHeader header, bases::parse::Reader reader,
                bases::parse::CheckReader indexes, bases::parse::CheckReader entry_stores,
                bases::parse::CheckReader value_stores);

 private:
  common::PackHeader pack_header_;
  common::DirectoryPackHeader header_;
  bases::parse::Reader reader_;
  bases::parse::CheckReader index_ptrs_;
  bases::parse::CheckReader entry_store_ptrs_;
  bases::parse::CheckReader value_store_ptrs_;

  template <class Store>
  Store parse_store(const bases::parse::CheckReader& ptrs, std::uint64_t count, const char* what,
                    std::uint64_t idx) const;
};

// The stores of one kind, each parsed on first use and then shared.
template <class Store, class Idx>
class StoreSlots {
 public:
  using Parse = Store (DirectoryPack::*)(Idx) const;

  // `what` names the kind in the error for an index past its `count` stores.
  StoreSlots(std::shared_ptr<const DirectoryPack> pack, Parse parse, std::size_t count, const char* what)
      : pack_(std::move(pack)), parse_(parse), what_(what), slots_(count) {}
  // A store index past the pack's stores of this kind is a format error.
  std::shared_ptr<const Store> get(Idx idx) const;

 private:
  std::shared_ptr<const DirectoryPack> pack_;
  Parse parse_;
  const char* what_;
  OnceSlots<std::shared_ptr<const Store>> slots_;
};

extern template class StoreSlots<ValueStore, bases::types::ValueStoreIdx>;
extern template class StoreSlots<EntryStore, bases::types::EntryStoreIdx>;

class ValueStorage : public StoreSlots<ValueStore, bases::types::ValueStoreIdx> {
 public:
  explicit ValueStorage(std::shared_ptr<const DirectoryPack> pack);
  std::shared_ptr<const ValueStore> get_value_store(bases::types::ValueStoreIdx idx) const { return get(idx); }
};

class EntryStorage : public StoreSlots<EntryStore, bases::types::EntryStoreIdx> {
 public:
  explicit EntryStorage(std::shared_ptr<const DirectoryPack> pack);
  std::shared_ptr<const EntryStore> get_entry_store(bases::types::EntryStoreIdx idx) const { return get(idx); }
};

std::shared_ptr<ValueStorage> create_value_storage(std::shared_ptr<const DirectoryPack> pack);
std::shared_ptr<EntryStorage> create_entry_storage(std::shared_ptr<const DirectoryPack> pack);

}  // namespace velmor::reader::directory_pack
