// The readers of the archive schema's properties for one entry store.
#pragma once

#include <memory>

#include "libkiv/common/entry_type.hpp"
#include "libkiv/common/properties.hpp"
#include "velmor/bases/parse/random_parser.hpp"
#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/entry_store.hpp"

namespace libkiv::common::properties {

namespace vp = velmor::reader::directory_pack::builder::property;

struct AllProperties {
  std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store;
  vp::ArrayProperty name;
  vp::IntProperty parent;
  vp::IntProperty owner;
  vp::IntProperty group;
  vp::IntProperty rights;
  vp::IntProperty mtime;
  vp::ContentProperty file_content;
  vp::IntProperty file_size;
  vp::IntProperty dir_first_child;
  vp::IntProperty dir_nb_children;
  vp::ArrayProperty link_target;
  // Where the variant byte, the entry's type, lies in every record.
  velmor::bases::types::Offset variant_id_offset = 0;

  // The layout must have the variants "file", "dir" and "link" at the indexes 0, 1 and 2 and
  // the properties of the archive schema; a property of the wrong kind is kind Other
  // "Invalid key", anything else missing a container error of kind Other.
  static AllProperties create(std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store,
                              const velmor::reader::directory_pack::ValueStorage& values);

  // The entry's type from its variant byte (entry_type::read).
  entry_type::EntryType entry_type(const velmor::bases::parse::RandomParser& entry) const;
};

}  // namespace libkiv::common::properties
