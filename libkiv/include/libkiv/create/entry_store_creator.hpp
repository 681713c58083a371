// The archive's entry store, value store and directory tree while an archive is created.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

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

struct Attributes {
  std::uint64_t uid = 0;
  std::uint64_t gid = 0;
  std::uint64_t mode = 0;
  std::uint64_t mtime = 0;
};

// A file or link of the tree: what its entry will hold.
struct LeafEntry {
  std::variant<FileKind, LinkKind> kind;
  Attributes attributes;
  IndexCell idx;
};

class DirEntry;

// One child in a directory.
using DirOrFile = std::variant<std::unique_ptr<DirEntry>, LeafEntry>;

// What adding a member did to the tree.
enum class Added { New, Replaced };

// One directory. The tree only records the members; their entries are built when the archive is
// written, so a later member for a path can still replace the earlier one, and every walk over
// the tree is a loop: a path of any depth costs no stack.
class DirEntry {
 public:
  // `idx` is absent for the root, which is no entry.
  explicit DirEntry(IndexCell idx);
  // Frees the directories below without recursing into them.
  ~DirEntry();
  DirEntry(const DirEntry&) = delete;
  DirEntry& operator=(const DirEntry&) = delete;

  // Walks (and creates) the directories of `components` below this one, then adds the entry in
  // the last of them. A member of the same path replaces the earlier one, as extracting would;
  // a clash that extraction cannot resolve either is a container error naming the entry's path.
  Added add(const EntryDef& entry, std::span<const std::string_view> components);
  // Adds the entry in this directory under the last component of its path.
  Added add_entry(const EntryDef& entry);
  // The child directory `name`, made with the implicit values when it is missing; `path` names
  // the member in the error for a file or link in its place.
  DirEntry& ensure_dir(std::string_view name, std::string_view path);

  // Turns the tree into the store's entries, added in the order its sort gives them (by parent,
  // then name), so that the first sort already settles.
  static void add_to_store(std::unique_ptr<DirEntry> root, EntryStore& store);

  std::uint32_t child_count() const { return static_cast<std::uint32_t>(children_.size()); }

 private:
  // The parent value of this directory's children, read by the entry store after it has
  // numbered the entries.
  std::function<std::uint64_t()> as_parent_idx_generator() const;

  std::vector<IndexCell> child_cells() const;
  void take_child_dirs(std::vector<std::unique_ptr<DirEntry>>& out);

  std::unordered_map<std::string, DirOrFile> children_;
  IndexCell idx_;
  Attributes attributes_;
  // Given by a member, not only made for the members below it.
  bool listed_ = false;
};

class EntryStoreCreator final : public velmor::creator::basic_creator::EntryStoreTrait {
 public:
  EntryStoreCreator();

  // Adds the entry under its path's parent, creating missing directories.
  Added add_entry(const EntryDef& entry);
  // The number of children of the root.
  velmor::bases::types::EntryCount entry_count() const;

  void finalize(velmor::creator::directory_pack::DirectoryPackCreator& directory_pack) override;

 private:
  velmor::creator::directory_pack::value_store::StoreHandle names_;
  std::unique_ptr<EntryStore> store_;
  std::unique_ptr<DirEntry> root_;
};

}  // namespace libkiv::create::entry_store_creator
