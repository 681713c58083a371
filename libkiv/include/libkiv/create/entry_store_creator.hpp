// The archive's entry store, value store and directory tree while an archive is created.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "libkiv/common/entry_type.hpp"
#include "libkiv/common/properties.hpp"
#include "libkiv/create/entry_def.hpp"
#include "velmor/creator/basic_creator/basic_creator.hpp"
#include "velmor/creator/directory_pack/entry.hpp"
#include "velmor/creator/directory_pack/entry_store.hpp"
#include "velmor/creator/directory_pack/schema.hpp"
#include "velmor/creator/directory_pack/value_store.hpp"

namespace libkiv::create::entry_store_creator {

using common::entry_type::EntryType;
using common::properties::Property;
using Entry = velmor::creator::directory_pack::BasicEntry<Property, EntryType>;
using EntryStore = velmor::creator::directory_pack::entry_store::EntryStore<Property, EntryType>;
using Schema = velmor::creator::directory_pack::schema::Schema<Property, EntryType>;
using IndexCell = std::shared_ptr<velmor::bases::types::SyncCell>;

// The archive's schema: common name, parent, owner, group, rights, mtime; the variants file
// (content, size), dir (first_child, nb_children) and link (target); sorted by parent, then name.
Schema archive_schema(const velmor::creator::directory_pack::value_store::StoreHandle& names);

class DirEntry;

// One child in a directory: a directory, or the index cell of a file or link.
using DirOrFile = std::variant<std::shared_ptr<DirEntry>, IndexCell>;

class DirEntry {
 public:
  // `idx` is absent for the root, which is no entry.
  explicit DirEntry(IndexCell idx);

  // Walks (and creates) the directories of `components`, then adds the entry in the last one.
  void add(const EntryDef& entry, std::span<const std::string_view> components, EntryStore& store);
  // Adds the entry in this directory under the last component of its path.
  void add_entry(const EntryDef& entry, EntryStore& store);
  void ensure_dir(std::string_view name, EntryStore& store);

  // Lazily computed values read by the entry store after it has numbered the entries.
  std::function<std::uint64_t()> as_parent_idx_generator() const;
  std::function<std::uint64_t()> first_entry_generator() const;
  std::function<std::uint64_t()> entry_count_generator() const;

  std::uint32_t child_count() const;

 private:
  struct Children {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, DirOrFile> map;
  };

  std::shared_ptr<Children> children_;
  IndexCell idx_;
};

class EntryStoreCreator final : public velmor::creator::basic_creator::EntryStoreTrait {
 public:
  EntryStoreCreator();

  // Adds the entry under its path's parent, creating missing directories.
  void add_entry(const EntryDef& entry);
  // The number of children of the root.
  velmor::bases::types::EntryCount entry_count() const;

  void finalize(velmor::creator::directory_pack::DirectoryPackCreator& directory_pack) override;

 private:
  velmor::creator::directory_pack::value_store::StoreHandle names_;
  std::unique_ptr<EntryStore> store_;
  std::shared_ptr<DirEntry> root_;
};

}  // namespace libkiv::create::entry_store_creator
