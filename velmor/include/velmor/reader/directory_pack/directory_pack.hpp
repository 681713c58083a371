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
};

class ValueStorage {
 public:
  explicit ValueStorage(std::shared_ptr<const DirectoryPack> pack);
  // A store index past the pack's value stores is a format error.
  std::shared_ptr<const ValueStore> get_value_store(bases::types::ValueStoreIdx idx) const;

 private:
  std::shared_ptr<const DirectoryPack> pack_;
  OnceSlots<std::shared_ptr<const ValueStore>> slots_;
};

class EntryStorage {
 public:
  explicit EntryStorage(std::shared_ptr<const DirectoryPack> pack);
  std::shared_ptr<const EntryStore> get_entry_store(bases::types::EntryStoreIdx idx) const;

 private:
  std::shared_ptr<const DirectoryPack> pack_;
  OnceSlots<std::shared_ptr<const EntryStore>> slots_;
};

std::shared_ptr<ValueStorage> create_value_storage(std::shared_ptr<const DirectoryPack> pack);
std::shared_ptr<EntryStorage> create_entry_storage(std::shared_ptr<const DirectoryPack> pack);

}  // namespace velmor::reader::directory_pack
