// A value store of a directory pack (or of the manifest): variable-length values named by an id,
// a byte offset in a plain store, a rank in an indexed one. Values are handed out in place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/value_store_tail.hpp"

namespace velmor::reader::directory_pack::value_store {

using bases::types::Size;

using common::value_store_tail::ValueStoreKind;

// The parsed tail.
struct ValueStoreBuilder {
  ValueStoreKind kind = ValueStoreKind::Plain;
  Size data_size = 0;
  // Indexed only: value count + 1 offsets, the start of every value followed by data_size.
  std::vector<std::uint64_t> offsets;

  // End offsets past data_size or going backwards are refused.
  static ValueStoreBuilder parse(bases::parse::Parser& parser);
};

class ValueStore {
 public:
  using Tail = ValueStoreBuilder;

  // The data is the data_size bytes ending 4 bytes before the tail, verified against their CRC.
  static ValueStore finalize(ValueStoreBuilder tail, bases::types::Offset tail_offset,
                             const bases::parse::Reader& reader);

  ValueStoreKind kind() const { return kind_; }
  Size data_size() const { return block_.size(); }
  // Indexed only.
  std::uint64_t value_count() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }

  // The bytes of value `id`, borrowed from the store's memory. A plain store needs the size;
  // nothing outside the store's data is ever returned.
  std::span<const std::uint8_t> get_data(std::uint64_t id, std::optional<Size> size) const;
  // "Plain" or "Indexed".
  std::string debug() const;

 private:
  ValueStore(ValueStoreKind kind, std::vector<std::uint64_t> offsets, bases::parse::CheckReader block);
  std::span<const std::uint8_t> bytes(std::uint64_t begin, Size size) const;

  ValueStoreKind kind_;
  std::vector<std::uint64_t> offsets_;
  // Keeps the source that data_ views alive.
  bases::parse::CheckReader block_;
  std::span<const std::uint8_t> data_;
};

}  // namespace velmor::reader::directory_pack::value_store
