#include "libkiv/create/entry_store_creator.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "velmor/bases/types/error.hpp"

namespace libkiv::create::entry_store_creator {

namespace {

using velmor::bases::types::EntryCount;
using velmor::bases::types::EntryIdx;
using velmor::bases::types::SyncCell;
using velmor::bases::types::SyncType;
using velmor::bases::types::Word;
using velmor::common::value::Value;
namespace schema = velmor::creator::directory_pack::schema;
using Prop = schema::property::Property<Property>;

using Values = std::vector<std::pair<Property, Value>>;

// Directories that only exist because something lies inside them.
constexpr std::uint64_t implicit_dir_owner = 1000;
constexpr std::uint64_t implicit_dir_group = 1000;
constexpr std::uint64_t implicit_dir_rights = 0755;
constexpr std::uint64_t implicit_dir_mtime = 0;

Value bytes_value(std::string_view text) {
  return velmor::common::value::Array{velmor::bases::types::Bytes(text.begin(), text.end())};
}
Value word_value(std::function<std::uint64_t()> compute) {
  return velmor::common::value::UnsignedWord{Word<std::uint64_t>(std::move(compute))};
}
Value unsigned_value(std::uint64_t value) { return velmor::common::value::Unsigned{value}; }

Values common_values(std::string_view name, const DirEntry& parent, std::uint64_t owner, std::uint64_t group,
                     std::uint64_t rights, std::uint64_t mtime) {
  Values values;
  values.reserve(8);
  values.emplace_back(Property::Name, bytes_value(name));
  values.emplace_back(Property::Parent, word_value(parent.as_parent_idx_generator()));
  values.emplace_back(Property::Owner, unsigned_value(owner));
  values.emplace_back(Property::Group, unsigned_value(group));
  values.emplace_back(Property::Rights, unsigned_value(rights));
  values.emplace_back(Property::Mtime, unsigned_value(mtime));
  return values;
}

IndexCell new_cell() { return std::make_shared<SyncCell>(0); }

IndexCell add_to_store(EntryStore& store, EntryType type, Values values, IndexCell cell) {
  return store.add_entry(Entry::new_from_schema_idx(store.schema(), std::move(cell), type, values));
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Schema archive_schema(const velmor::creator::directory_pack::value_store::StoreHandle& names) {
  std::vector<Prop> common;
  common.push_back(Prop::array(Property::Name, 1, schema::AutoSize{}, names));
  common.push_back(Prop::unsigned_int(Property::Parent));
  common.push_back(Prop::unsigned_int(Property::Owner));
  common.push_back(Prop::unsigned_int(Property::Group));
  common.push_back(Prop::unsigned_int(Property::Rights));
  common.push_back(Prop::unsigned_int(Property::Mtime));

  std::vector<Prop> file;
  file.push_back(Prop::content_address(Property::Content));
  file.push_back(Prop::unsigned_int(Property::Size));
  std::vector<Prop> dir;
  dir.push_back(Prop::unsigned_int(Property::FirstChild));
  dir.push_back(Prop::unsigned_int(Property::NbChildren));
  std::vector<Prop> link;
  link.push_back(Prop::array(Property::Target, 1, schema::AutoSize{}, names));

  std::vector<std::pair<EntryType, std::vector<Prop>>> variants;
  variants.emplace_back(EntryType::File, std::move(file));
  variants.emplace_back(EntryType::Dir, std::move(dir));
  variants.emplace_back(EntryType::Link, std::move(link));
  return Schema(std::move(common), std::move(variants), std::vector<Property>{Property::Parent, Property::Name});
}

DirEntry::DirEntry(IndexCell idx) : children_(std::make_shared<Children>()), idx_(std::move(idx)) {}

std::function<std::uint64_t()> DirEntry::as_parent_idx_generator() const {
  if (!idx_) return [] { return std::uint64_t{0}; };
  return [cell = idx_] { return std::uint64_t{SyncType<EntryIdx>::to_self(*cell).value} + 1; };
}

std::function<std::uint64_t()> DirEntry::first_entry_generator() const {
  return [children = children_]() -> std::uint64_t {
    std::shared_lock lock(children->mutex);
    if (children->map.empty()) return 0;
    std::uint32_t first = UINT32_MAX;
    for (const auto& [name, child] : children->map) {
      const SyncCell& cell = std::holds_alternative<IndexCell>(child) ? *std::get<IndexCell>(child)
                                                                      : *std::get<std::shared_ptr<DirEntry>>(child)->idx_;
      first = std::min(first, SyncType<EntryIdx>::to_self(cell).value);
    }
    return first;
  };
}

std::function<std::uint64_t()> DirEntry::entry_count_generator() const {
  return [children = children_]() -> std::uint64_t {
    std::shared_lock lock(children->mutex);
    return children->map.size();
  };
}

std::uint32_t DirEntry::child_count() const {
  std::shared_lock lock(children_->mutex);
  return static_cast<std::uint32_t>(children_->map.size());
}

void DirEntry::add(const EntryDef& entry, std::span<const std::string_view> components, EntryStore& store) {
  if (components.empty()) {
    add_entry(entry, store);
    return;
  }
  const std::string name(components.front());
  ensure_dir(name, store);
  std::unique_lock lock(children_->mutex);
  const DirOrFile& child = children_->map.at(name);
  if (!std::holds_alternative<std::shared_ptr<DirEntry>>(child)) {
    throw velmor::Error::other_static("Cannot add a entry to something which is not a directory");
  }
  std::get<std::shared_ptr<DirEntry>>(child)->add(entry, components.subspan(1), store);
}

void DirEntry::ensure_dir(std::string_view name, EntryStore& store) {
  std::unique_lock lock(children_->mutex);
  const std::string key(name);
  if (children_->map.contains(key)) return;
  auto dir = std::make_shared<DirEntry>(new_cell());
  Values values =
      common_values(name, *this, implicit_dir_owner, implicit_dir_group, implicit_dir_rights, implicit_dir_mtime);
  values.emplace_back(Property::FirstChild, word_value(dir->first_entry_generator()));
  values.emplace_back(Property::NbChildren, word_value(dir->entry_count_generator()));
  add_to_store(store, EntryType::Dir, std::move(values), dir->idx_);
  children_->map.emplace(key, std::move(dir));
}

void DirEntry::add_entry(const EntryDef& entry, EntryStore& store) {
  const std::string name(last_component(entry.path));
  if (name.empty()) throw velmor::Error::other(velmor::bases::types::error::debug_quote(entry.path) + " has no file name");

  const auto existing = [&]() -> const DirOrFile* {
    std::shared_lock lock(children_->mutex);
    const auto found = children_->map.find(name);
    return found == children_->map.end() ? nullptr : &found->second;
  };
  Values values = common_values(name, *this, entry.uid, entry.gid, entry.mode, entry.mtime);

  if (const auto* file = std::get_if<FileKind>(&entry.kind)) {
    if (existing()) throw velmor::Error::other_static("Cannot add a file when one already exists");
    values.emplace_back(Property::Content, velmor::common::value::Content{file->content});
    values.emplace_back(Property::Size, unsigned_value(file->size));
    IndexCell cell = add_to_store(store, EntryType::File, std::move(values), new_cell());
    std::unique_lock lock(children_->mutex);
    children_->map.emplace(name, std::move(cell));
    return;
  }
  if (const auto* link = std::get_if<LinkKind>(&entry.kind)) {
    if (existing()) throw velmor::Error::other_static("Cannot add a link when one already exists");
    values.emplace_back(Property::Target, bytes_value(link->target));
    IndexCell cell = add_to_store(store, EntryType::Link, std::move(values), new_cell());
    std::unique_lock lock(children_->mutex);
    children_->map.emplace(name, std::move(cell));
    return;
  }
  if (const DirOrFile* child = existing()) {
    // A directory met again keeps the values it was first given.
    if (std::holds_alternative<std::shared_ptr<DirEntry>>(*child)) return;
    throw velmor::Error::other_static("Cannot add a dir when file or link already exists");
  }
  auto dir = std::make_shared<DirEntry>(new_cell());
  values.emplace_back(Property::FirstChild, word_value(dir->first_entry_generator()));
  values.emplace_back(Property::NbChildren, word_value(dir->entry_count_generator()));
  add_to_store(store, EntryType::Dir, std::move(values), dir->idx_);
  std::unique_lock lock(children_->mutex);
  children_->map.emplace(name, std::move(dir));
}

EntryStoreCreator::EntryStoreCreator()
    : names_(velmor::creator::directory_pack::value_store::ValueStore::new_plain()),
      store_(std::make_unique<EntryStore>(archive_schema(names_))),
      root_(std::make_shared<DirEntry>(nullptr)) {}

void EntryStoreCreator::add_entry(const EntryDef& entry) {
  std::vector<std::string_view> components;
  std::string_view path = entry.path;
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1)) {
    components.push_back(path.substr(0, slash));
  }
  if (components.empty()) {
    root_->add_entry(entry, *store_);
    return;
  }
  root_->add(entry, components, *store_);
}

EntryCount EntryStoreCreator::entry_count() const { return EntryCount(root_->child_count()); }

void EntryStoreCreator::finalize(velmor::creator::directory_pack::DirectoryPackCreator& directory_pack) {
  const EntryCount root_count = entry_count();
  const EntryCount total(static_cast<std::uint32_t>(store_->len()));
  directory_pack.add_value_store(names_);
  const auto store_idx = directory_pack.add_entry_store(std::move(store_));
  directory_pack.create_index("kiv_entries", 0, 0, store_idx, total, Word<EntryIdx>(EntryIdx(0)));
  directory_pack.create_index("kiv_root", 0, 0, store_idx, root_count, Word<EntryIdx>(EntryIdx(0)));
  root_.reset();
}

}  // namespace libkiv::create::entry_store_creator
