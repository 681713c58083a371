// The directory pack writer: value stores, entry stores and named indexes, finalised in that
// order and written as index tails, entry stores, value stores and three pointer tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/directory_pack/entry_store.hpp"
#include "velmor/creator/directory_pack/index.hpp"
#include "velmor/creator/directory_pack/value_store.hpp"
#include "velmor/creator/pack_data.hpp"
#include "velmor/creator/writable_tell.hpp"

namespace velmor::creator::directory_pack {

// A pointer table: one SizedOffset (u64) per element, then one CRC over them all.
namespace pointer_table {
inline constexpr std::size_t entry_size = 8;
constexpr std::size_t size_for(std::size_t count) { return entry_size * count + 4; }
}  // namespace pointer_table

inline constexpr std::size_t max_value_stores = 255;

class FinalizedDirectoryPackCreator;

class DirectoryPackCreator {
 public:
  DirectoryPackCreator(bases::types::PackId pack_id, std::uint32_t vendor_id, bases::types::FreeData free_data)
      : pack_id_(pack_id), vendor_id_(vendor_id), free_data_(free_data) {}

  // Its ValueStoreIdx is its position, given at finalize. A 256th store is refused.
  void add_value_store(value_store::StoreHandle store);
  bases::types::EntryStoreIdx add_entry_store(std::unique_ptr<entry_store::EntryStoreTrait> store);
  // A name longer than 255 bytes is refused.
  void create_index(std::string_view name, std::uint32_t free_data, std::uint8_t index_key,
                    bases::types::EntryStoreIdx store, bases::types::EntryCount count,
                    bases::types::Word<bases::types::EntryIdx> offset);

  // Value stores first: the entry stores' layouts read their key sizes, indexes and ids.
  FinalizedDirectoryPackCreator finalize() &&;

 private:
  std::vector<value_store::StoreHandle> value_stores_;
  std::vector<std::unique_ptr<entry_store::EntryStoreTrait>> entry_stores_;
  std::vector<std::unique_ptr<Index>> indexes_;
  bases::types::PackId pack_id_;
  std::uint32_t vendor_id_;
  bases::types::FreeData free_data_;
};

class FinalizedDirectoryPackCreator {
 public:
  // Writes the whole pack from the recipient's current position, which is the pack's first byte.
  PackData write(bases::write::private_::OutStream &recipient) &&;

 private:
  friend class DirectoryPackCreator;
  FinalizedDirectoryPackCreator() = default;

  std::vector<value_store::StoreHandle> value_stores_;
  std::vector<std::unique_ptr<private_::WritableTell>> entry_stores_;
  std::vector<std::unique_ptr<Index>> indexes_;
  bases::types::PackId pack_id_;
  std::uint32_t vendor_id_ = 0;
  bases::types::FreeData free_data_{};
};

}  // namespace velmor::creator::directory_pack
