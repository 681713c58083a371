// Reads one entry's values: each request takes from the entry's record only what it needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "libkiv/common/all_properties.hpp"
#include "libkiv/common/entry_type.hpp"
#include "libkiv/kiv_fs/attr.hpp"
#include "libkiv/kiv_fs/ino.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/entry_store.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace libkiv::kiv_fs {

using velmor::bases::types::ContentAddress;
using velmor::bases::types::EntryIdx;
using velmor::reader::directory_pack::builder::property::ArrayProperty;
using velmor::reader::directory_pack::builder::property::ContentProperty;
using velmor::reader::directory_pack::builder::property::IntProperty;
using velmor::reader::directory_pack::range::Range;

struct LightFile {
  EntryType kind;
  // Set for a file only.
  std::optional<ContentAddress> content;
};

struct LightDir {
  EntryType kind;
  // Set for a directory only.
  std::optional<Range> children;
};

struct LightCommonPath {
  std::vector<std::uint8_t> name;
  EntryType kind;
};

class EntryReader {
 public:
  explicit EntryReader(const common::properties::AllProperties& properties);

  LightFile light_file(EntryIdx idx) const;
  // Children lying past the store's entries are a format error.
  LightDir light_dir(EntryIdx idx) const;
  // The target of a link; nothing for a file or a directory.
  std::optional<std::vector<std::uint8_t>> link_target(EntryIdx idx) const;
  LightCommonPath common_path(EntryIdx idx) const;
  // The parent's entry index; nothing for an entry of the root directory. Reads no kind.
  std::optional<EntryIdx> parent(EntryIdx idx) const;
  Attr attr(EntryIdx idx) const;

 private:
  velmor::bases::io::ByteSlice record(EntryIdx idx) const { return store_->get_entry(idx); }
  // A variant byte other than 0, 1 and 2 is kind Other "Invalid variant id".
  EntryType kind(const velmor::bases::parse::RandomParser& record) const;

  std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store_;
  velmor::bases::types::Offset variant_id_offset_;
  // Common to every kind.
  ArrayProperty name_;
  IntProperty parent_;
  IntProperty owner_;
  IntProperty group_;
  IntProperty rights_;
  IntProperty mtime_;
  // One kind's each.
  ContentProperty file_content_;
  IntProperty file_size_;
  IntProperty dir_first_child_;
  IntProperty dir_nb_children_;
  ArrayProperty link_target_;
};

}  // namespace libkiv::kiv_fs
