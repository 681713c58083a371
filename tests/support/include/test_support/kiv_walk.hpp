// Walks a kiv archive the way a reader of the tree does: the root's children from "kiv_root",
// then each directory's children from its first_child and nb_children, in name order. Shared by
// the round-trip and mount tests.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "libkiv/kiv/kiv.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace kiv_walk {

using libkiv::common::entry_type::EntryType;

struct WalkedEntry {
  std::string path;  // components joined with '/', bytes as stored
  EntryType type = EntryType::File;
  std::uint32_t index = 0;
  std::uint64_t owner = 0, group = 0, rights = 0, mtime = 0;
  std::uint64_t size = 0;                                       // files
  std::optional<velmor::bases::types::ContentAddress> content;  // files
  std::string target;                                           // links
  std::uint64_t nb_children = 0;                                // directories
};

inline std::string as_string(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The values of entry `index`; `path` is left empty.
inline WalkedEntry read_entry(const libkiv::kiv::Kiv& kiv, std::uint32_t index) {
  const auto& props = kiv.properties();
  const auto record = props.store->get_entry(velmor::bases::types::EntryIdx(index));
  WalkedEntry e;
  e.index = index;
  e.type = props.entry_type(record);
  e.owner = props.owner.create(record);
  e.group = props.group.create(record);
  e.rights = props.rights.create(record);
  e.mtime = props.mtime.create(record);
  switch (e.type) {
    case EntryType::File:
      e.size = props.file_size.create(record);
      e.content = props.file_content.create(record);
      break;
    case EntryType::Link:
      e.target = as_string(props.link_target.create(record).to_vec());
      break;
    case EntryType::Dir:
      e.nb_children = props.dir_nb_children.create(record);
      break;
  }
  return e;
}

inline std::string entry_name(const libkiv::kiv::Kiv& kiv, std::uint32_t index) {
  const auto& props = kiv.properties();
  return as_string(props.name.create(props.store->get_entry(velmor::bases::types::EntryIdx(index))).to_vec());
}

// The children of directory entry `dir`; a range past the entries is an error.
inline velmor::reader::directory_pack::range::Range children_of(const libkiv::kiv::Kiv& kiv, const WalkedEntry& dir) {
  const auto& props = kiv.properties();
  const auto record = props.store->get_entry(velmor::bases::types::EntryIdx(dir.index));
  return velmor::reader::directory_pack::range::Range::checked(props.dir_first_child.create(record), dir.nb_children,
                                                               props.store->entry_count());
}

// Depth first, each directory before its children, with an explicit stack: an archive of any
// depth is walked. A children range past the entries, a child whose parent value does not name
// its directory, or an entry reached twice is an error.
inline std::vector<WalkedEntry> walk(const libkiv::kiv::Kiv& kiv) {
  namespace range = velmor::reader::directory_pack::range;
  const auto& props = kiv.properties();
  struct Frame {
    std::uint32_t next, end;
    std::uint64_t parent;
    std::size_t prefix;  // the length of the directory's path and its "/"
  };
  const range::Range root = range::Range::from(kiv.root_index());
  std::vector<Frame> stack{{root.begin.value, root.end.value, 0, 0}};
  std::vector<WalkedEntry> out;
  std::set<std::uint32_t> seen;
  std::string path;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.end) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t i = frame.next++;
    if (!seen.insert(i).second) throw std::runtime_error("entry " + std::to_string(i) + " reached twice");
    if (props.parent.create(props.store->get_entry(velmor::bases::types::EntryIdx(i))) != frame.parent) {
      throw std::runtime_error("entry " + std::to_string(i) + " has another parent");
    }
    path.resize(frame.prefix);
    path += entry_name(kiv, i);
    WalkedEntry e = read_entry(kiv, i);
    e.path = path;
    if (e.type == EntryType::Dir) {
      const range::Range sub = children_of(kiv, e);
      stack.push_back(Frame{sub.begin.value, sub.end.value, std::uint64_t{i} + 1, path.size() + 1});
      path += '/';
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The entry at `components` (names from the root), looked up one directory at a time; none when
// a component is missing or lies below a file or link.
inline std::optional<WalkedEntry> find(const libkiv::kiv::Kiv& kiv, const std::vector<std::string>& components) {
  namespace range = velmor::reader::directory_pack::range;
  range::Range children = range::Range::from(kiv.root_index());
  std::optional<WalkedEntry> found;
  for (const std::string& name : components) {
    if (found && found->type != EntryType::Dir) return std::nullopt;
    if (found) children = children_of(kiv, *found);
    found.reset();
    for (std::uint32_t i = children.begin.value; i < children.end.value && !found; ++i) {
      if (entry_name(kiv, i) == name) found = read_entry(kiv, i);
    }
    if (!found) return std::nullopt;
  }
  return found;
}

// The bytes of a file's content; a pack that cannot be found is an error.
inline std::string read_content(const libkiv::kiv::Kiv& kiv, velmor::bases::types::ContentAddress address) {
  auto out = kiv.container()->get_bytes(address);
  const auto* region = std::get_if<velmor::bases::io::ByteRegion>(&out);
  if (!region) throw std::runtime_error("content pack not found");
  std::string bytes;
  constexpr std::uint64_t chunk = 1 << 20;
  for (std::uint64_t at = 0; at < region->size(); at += chunk) {
    const auto slice = region->read_slice(at, std::min(chunk, region->size() - at));
    bytes.append(slice.bytes().begin(), slice.bytes().end());
  }
  return bytes;
}

// The components of a name `depth` directories "d" deep, then `leaf`.
inline std::vector<std::string> nested(std::size_t depth, const std::string& leaf) {
  std::vector<std::string> components(depth, "d");
  components.push_back(leaf);
  return components;
}

// The content of the file at `components`; none when there is no file there.
inline std::optional<std::string> content_at(const libkiv::kiv::Kiv& kiv, const std::vector<std::string>& components) {
  const auto entry = find(kiv, components);
  if (!entry || !entry->content) return std::nullopt;
  return read_content(kiv, *entry->content);
}

}  // namespace kiv_walk
