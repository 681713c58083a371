/*
 * Collects entries into a tree of directories in memory, then writes the tree out as the sorted
 * entry store of the archive. EntryStoreCreator splits each path, and the tree walks or makes the
 * directories on the way, so a member may come before its directory. An entry's final index is not
 * known while it is collected, so each node other than the root has a shared cell for it; parent
 * and first-child values are functions that read those cells later. EntryStoreCreator::finalize
 * gives away the tree and the store, so it is the last call.
 */
#include "libkiv/create/entry_store_creator.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "libkiv/common/index_names.hpp"
#include "libkiv/create/warning.hpp"
#include "velmor/bases/text.hpp"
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
constexpr Attributes implicit_dir_attributes{1000, 1000, 0755, 0};

Value bytes_value(std::string_view text) {
  return velmor::common::value::Array{velmor::bases::types::Bytes(text.begin(), text.end())};
}
// Wraps the computation itself, not its result, because the indexes it reads may not be settled
// when the value is made.
Value word_value(std::function<std::uint64_t()> compute) {
  return velmor::common::value::UnsignedWord{Word<std::uint64_t>(std::move(compute))};
}
Value unsigned_value(std::uint64_t value) { return velmor::common::value::Unsigned{value}; }

Values common_values(std::string_view name, const Value& parent, const Attributes& attributes) {
  Values values;
  // Eight slots hold the six common values and the two that a file or a directory adds; a link
  // adds one.
  values.reserve(8);
  values.emplace_back(Property::Name, bytes_value(name));
  values.emplace_back(Property::Parent, parent);
  values.emplace_back(Property::Owner, unsigned_value(attributes.uid));
  values.emplace_back(Property::Group, unsigned_value(attributes.gid));
  values.emplace_back(Property::Rights, unsigned_value(attributes.mode));
  values.emplace_back(Property::Mtime, unsigned_value(attributes.mtime));
  return values;
}

IndexCell new_cell() { return std::make_shared<SyncCell>(0); }

void add_entry_to_store(EntryStore& store, EntryType type, Values values, IndexCell cell) {
  store.add_entry(Entry::new_from_schema_idx(store.schema(), std::move(cell), type, std::move(values)));
}

// A directory's first child: the smallest index among its children, 0 when it has none.
std::function<std::uint64_t()> first_entry_generator(std::vector<IndexCell> cells) {
  // With cells at 7, 5 and 6 the function gives 5. Without the early return an empty directory
  // would give UINT32_MAX, an index of no entry.
  return [cells = std::move(cells)]() -> std::uint64_t {
    if (cells.empty()) return 0;
    std::uint32_t first = UINT32_MAX;
    for (const IndexCell& cell : cells) first = std::min(first, SyncType<EntryIdx>::to_self(*cell).value);
    return first;
  };
}

// "a/b" gives "b", "a" gives itself, and "a/" gives an empty name, which add_entry refuses.
std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The system's text, with the member's path in front.
velmor::Error clash(std::string_view path, std::string_view text) {
  return velmor::Error::other(warning::shown_path(path) + ": " + std::string(text));
}

}  // namespace

// Names and link targets share the one value store passed in, so that same store must also be
// added to the directory pack, as finalize does.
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

  // The order file, dir, link must stay: AllProperties::create refuses an archive whose variants
  // are not at the indexes of their types.
  std::vector<std::pair<EntryType, std::vector<Prop>>> variants;
  variants.emplace_back(EntryType::File, std::move(file));
  variants.emplace_back(EntryType::Dir, std::move(dir));
  variants.emplace_back(EntryType::Link, std::move(link));
  // Sorting by parent and then by name puts the children of a directory in one unbroken run, so a
  // first index and a count are enough to describe them.
  return Schema(std::move(common), std::move(variants), std::vector<Property>{Property::Parent, Property::Name});
}

// A null cell marks the root, which has no entry of its own in the store.
DirEntry::DirEntry(IndexCell idx) : idx_(std::move(idx)) {}

// Takes the tree apart with a list instead of nested destructor calls, which would go one level
// deeper for each directory level and could exhaust the stack on a very deep path. Each directory
// has its child directories moved out before it is destroyed, so its own destructor finds none
// left.
DirEntry::~DirEntry() {
  std::vector<std::unique_ptr<DirEntry>> pending;
  take_child_dirs(pending);
  while (!pending.empty()) {
    std::unique_ptr<DirEntry> dir = std::move(pending.back());
    pending.pop_back();
    dir->take_child_dirs(pending);
  }
}

void DirEntry::take_child_dirs(std::vector<std::unique_ptr<DirEntry>>& out) {
  for (auto& [name, child] : children_) {
    // The pointer can be null: add_to_store leaves such children behind once it has queued their
    // directories.
    if (auto* dir = std::get_if<std::unique_ptr<DirEntry>>(&child); dir && *dir) out.push_back(std::move(*dir));
  }
}

// The parent is stored as its index plus one, which leaves 0 for the root: a child of entry 4
// stores 5, and EntryReader::parent takes the one off again. The function keeps its own share of
// the cell because the directory may be gone by the time it runs.
std::function<std::uint64_t()> DirEntry::as_parent_idx_generator() const {
  if (!idx_) return [] { return std::uint64_t{0}; };
  return [cell = idx_] { return std::uint64_t{SyncType<EntryIdx>::to_self(*cell).value} + 1; };
}

// The components are the directories above the entry, without its own name: for "a/b/c" they are a
// and b, and add_entry takes c from the path.
Added DirEntry::add(const EntryDef& entry, std::span<const std::string_view> components) {
  DirEntry* dir = this;
  for (const std::string_view name : components) dir = &dir->ensure_dir(name, entry.path);
  return dir->add_entry(entry);
}

// The returned reference stays good while siblings are added, because the map holds a pointer to
// the directory and not the directory itself.
DirEntry& DirEntry::ensure_dir(std::string_view name, std::string_view path) {
  const std::string key(name);
  auto found = children_.find(key);
  if (found == children_.end()) {
    auto dir = std::make_unique<DirEntry>(new_cell());
    dir->attributes_ = implicit_dir_attributes;
    found = children_.emplace(key, std::move(dir)).first;
  }
  auto* dir = std::get_if<std::unique_ptr<DirEntry>>(&found->second);
  // With "a" stored as a file, "a/b" ends here. The tree is unchanged by such a refusal: a
  // directory made during this walk is empty, so a clash is met only below directories that were
  // there before.
  if (!dir) throw clash(path, "Cannot add a entry to something which is not a directory");
  return **dir;
}

Added DirEntry::add_entry(const EntryDef& entry) {
  const std::string name(last_component(entry.path));
  // An empty path and one that ends in a slash, such as "a/", arrive here.
  if (name.empty()) throw velmor::Error::other(velmor::bases::text::quote(entry.path) + " has no file name");
  const Attributes attributes{entry.uid, entry.gid, entry.mode, entry.mtime};
  const auto found = children_.find(name);

  if (std::holds_alternative<DirKind>(entry.kind)) {
    auto listed_dir = [&] {
      auto dir = std::make_unique<DirEntry>(new_cell());
      dir->attributes_ = attributes;
      dir->listed_ = true;
      return dir;
    };
    if (found == children_.end()) {
      children_.emplace(name, listed_dir());
      return Added::New;
    }
    // A directory listed again takes the later values and keeps its children; one made only
    // for the members below it takes them without having been replaced.
    if (auto* dir = std::get_if<std::unique_ptr<DirEntry>>(&found->second)) {
      // Read before it is overwritten below. After "a/b", a first "a" finds a directory nobody
      // listed and counts as New; a second "a" counts as Replaced.
      const bool was_listed = (*dir)->listed_;
      (*dir)->attributes_ = attributes;
      (*dir)->listed_ = true;
      return was_listed ? Added::Replaced : Added::New;
    }
    found->second = listed_dir();  // over a file or link
    return Added::Replaced;
  }

  // Directories have returned on every path above, so only a file or a link is left, and the
  // narrower variant keeps a directory from being held as a leaf.
  LeafEntry leaf{std::holds_alternative<FileKind>(entry.kind)
                     ? std::variant<FileKind, LinkKind>(std::get<FileKind>(entry.kind))
                     : std::variant<FileKind, LinkKind>(std::get<LinkKind>(entry.kind)),
                 attributes, new_cell()};
  if (found == children_.end()) {
    children_.emplace(name, std::move(leaf));
    return Added::New;
  }
  // Extraction cannot put a file or link where a directory still holds something.
  if (const auto* dir = std::get_if<std::unique_ptr<DirEntry>>(&found->second); dir && (*dir)->child_count() != 0) {
    throw clash(entry.path, std::holds_alternative<FileKind>(entry.kind) ? "Cannot add a file when one already exists"
                                                                         : "Cannot add a link when one already exists");
  }
  // Reached over a file, a link or an empty directory; each gives way to the new leaf.
  found->second = std::move(leaf);
  return Added::Replaced;
}

// Consumes the tree. With a directory a and a file b in the root, and c inside a, the entries are
// added as a, b, c.
void DirEntry::add_to_store(std::unique_ptr<DirEntry> root, EntryStore& store) {
  using Child = std::pair<const std::string, DirOrFile>*;
  // Breadth first, each directory's children in name order: the order of the store's sort keys.
  // A directory is dropped once its children are entries, so the tree shrinks as the store grows.
  std::deque<std::unique_ptr<DirEntry>> dirs;
  dirs.push_back(std::move(root));
  std::vector<Child> children;
  while (!dirs.empty()) {
    const std::unique_ptr<DirEntry> dir = std::move(dirs.front());
    dirs.pop_front();
    children.clear();
    // Pointers are sorted because map elements have const keys and cannot be swapped. They point
    // into dir, which lives until the end of this turn.
    for (auto& child : dir->children_) children.push_back(&child);
    // std::string compares its bytes as unsigned, so a name that starts with a byte of 0x80 or
    // more comes after the ASCII ones.
    std::sort(children.begin(), children.end(), [](Child a, Child b) { return a->first < b->first; });
    const Value parent = word_value(dir->as_parent_idx_generator());

    for (const Child child : children) {
      const std::string& name = child->first;
      if (auto* leaf = std::get_if<LeafEntry>(&child->second)) {
        Values values = common_values(name, parent, leaf->attributes);
        if (auto* file = std::get_if<FileKind>(&leaf->kind)) {
          values.emplace_back(Property::Content, velmor::common::value::Content{file->content});
          values.emplace_back(Property::Size, unsigned_value(file->size));
          add_entry_to_store(store, EntryType::File, std::move(values), std::move(leaf->idx));
        } else {
          values.emplace_back(Property::Target, bytes_value(std::get<LinkKind>(leaf->kind).target));
          add_entry_to_store(store, EntryType::Link, std::move(values), std::move(leaf->idx));
        }
        continue;
      }
      std::unique_ptr<DirEntry>& sub = std::get<std::unique_ptr<DirEntry>>(child->second);
      Values values = common_values(name, parent, sub->attributes_);
      // The children get their entries only when sub is taken from the queue, so their cells are
      // collected now and read later.
      values.emplace_back(Property::FirstChild, word_value(first_entry_generator(sub->child_cells())));
      values.emplace_back(Property::NbChildren, unsigned_value(sub->child_count()));
      // The cell is copied here, while a leaf's is moved: sub still needs it for its children's
      // parent value, and a null cell would make them look like children of the root.
      add_entry_to_store(store, EntryType::Dir, std::move(values), sub->idx_);
      dirs.push_back(std::move(sub));
    }
  }
}

// The cells come in the map's own order, which is enough for finding the smallest index.
std::vector<IndexCell> DirEntry::child_cells() const {
  std::vector<IndexCell> cells;
  cells.reserve(children_.size());
  for (const auto& [name, child] : children_) {
    if (const auto* leaf = std::get_if<LeafEntry>(&child)) {
      cells.push_back(leaf->idx);
    } else {
      cells.push_back(std::get<std::unique_ptr<DirEntry>>(child)->idx_);
    }
  }
  return cells;
}

// The schema is built from names_, so names_ must be declared before store_: members are
// initialised in the order of their declaration.
EntryStoreCreator::EntryStoreCreator()
    : names_(velmor::creator::directory_pack::value_store::ValueStore::new_plain()),
      store_(std::make_unique<EntryStore>(archive_schema(names_))),
      root_(std::make_unique<DirEntry>(nullptr)) {}

Added EntryStoreCreator::add_entry(const EntryDef& entry) {
  std::vector<std::string_view> components;
  std::string_view path = entry.path;
  // Each turn takes the text before the next slash and drops it together with the slash; what
  // remains without a slash is the entry's own name and is not pushed. The pieces are views into
  // entry.path, which outlives the call to add.
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1)) {
    components.push_back(path.substr(0, slash));
  }
  return root_->add(entry, components);
}

// Counts the direct children of the root, not the entries below them.
EntryCount EntryStoreCreator::entry_count() const { return EntryCount(root_->child_count()); }

void EntryStoreCreator::finalize(velmor::creator::directory_pack::DirectoryPackCreator& directory_pack) {
  // Counted first, because the next step moves root_ away and entry_count reads it.
  const EntryCount root_count = entry_count();
  DirEntry::add_to_store(std::move(root_), *store_);
  const EntryCount total(static_cast<std::uint32_t>(store_->len()));
  directory_pack.add_value_store(names_);
  const auto store_idx = directory_pack.add_entry_store(std::move(store_));
  // Both indexes start at entry 0 of the same store. Children of the root have parent 0 and so
  // sort first: with 10 entries, 3 of them in the root, this index covers 0 to 9 and the root's
  // covers 0 to 2.
  directory_pack.create_index(common::entries_index_name, 0, 0, store_idx, total, Word<EntryIdx>(EntryIdx(0)));
  directory_pack.create_index(common::root_index_name, 0, 0, store_idx, root_count, Word<EntryIdx>(EntryIdx(0)));
}

}  // namespace libkiv::create::entry_store_creator
