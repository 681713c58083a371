// An entry store of a directory pack: fixed-size records described by a layout.
#pragma once

#include <cstdint>

#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/entry_store_tail.hpp"
#include "velmor/reader/directory_pack/layout.hpp"

namespace velmor::reader::directory_pack::entry_store {

// The store's kind byte: only the plain kind is read; 1 and 2 are reserved.
using common::entry_store_tail::StoreKind;

// The parsed tail: the kind byte, then the layout.
struct EntryStoreBuilder {
  layout::Layout layout;

  static EntryStoreBuilder parse(bases::parse::Parser& parser);
};

class EntryStore {
 public:
  using Tail = EntryStoreBuilder;

  // The records are the entry_count × entry_size bytes ending 4 bytes before the tail at
  // `tail_offset`, followed by their CRC, which is verified here.
  static EntryStore finalize(EntryStoreBuilder tail, bases::types::Offset tail_offset,
                             const bases::parse::Reader& reader);

  const layout::Layout& get_layout() const { return layout_; }
  bases::types::EntryCount entry_count() const { return layout_.entry_count; }
  std::uint16_t entry_size() const { return layout_.entry_size; }

  // The record of entry `idx`; an index at or past the entry count is a format error.
  bases::io::ByteSlice get_entry(bases::types::EntryIdx idx) const;

 private:
  EntryStore(layout::Layout layout, bases::parse::CheckReader records)
      : layout_(std::move(layout)), records_(std::move(records)) {}

  layout::Layout layout_;
  bases::parse::CheckReader records_;
};

}  // namespace velmor::reader::directory_pack::entry_store
