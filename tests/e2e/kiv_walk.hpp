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
  std::uint64_t size = 0;                             // files
  std::optional<velmor::bases::types::ContentAddress> content;  // files
  std::string target;                                 // links
  std::uint64_t nb_children = 0;                      // directories
};

inline std::string as_string(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Depth first, each directory before its children. A children range past the entries, a child
// whose parent value does not name its directory, or an entry reached twice is an error.
inline std::vector<WalkedEntry> walk(const libkiv::kiv::Kiv& kiv) {
  namespace range = velmor::reader::directory_pack::range;
  const auto& props = kiv.properties();
  const auto count = props.store->entry_count();
  std::vector<WalkedEntry> out;
  std::set<std::uint32_t> seen;
  const auto visit = [&](auto& self, range::Range children, std::uint64_t parent, const std::string& prefix) -> void {
    for (std::uint32_t i = children.begin.value; i < children.end.value; ++i) {
      if (!seen.insert(i).second) throw std::runtime_error("entry " + std::to_string(i) + " reached twice");
      const auto record = props.store->get_entry(velmor::bases::types::EntryIdx(i));
      if (props.parent.create(record) != parent) throw std::runtime_error("entry " + std::to_string(i) + " has another parent");
      WalkedEntry e;
      e.index = i;
      e.path = prefix + as_string(props.name.create(record).to_vec());
      e.type = props.entry_type(record);
      e.owner = props.owner.create(record);
      e.group = props.group.create(record);
      e.rights = props.rights.create(record);
      e.mtime = props.mtime.create(record);
      std::optional<range::Range> sub;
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
          sub = range::Range::checked(props.dir_first_child.create(record), e.nb_children, count);
          break;
      }
      out.push_back(e);
      if (sub) self(self, *sub, std::uint64_t{i} + 1, e.path + "/");
    }
  };
  visit(visit, range::Range::from(kiv.root_index()), 0, "");
  return out;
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

}  // namespace kiv_walk
