// The property descriptors of an entry store's layout, as read: each one's kind, its size in a
// record and its name. Besides the kinds the writer emits, the reader knows the deported
// integers (0xA_, 0xB_), whose values live in a value store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/property_descriptor.hpp"

namespace velmor::reader::directory_pack::raw_layout {

using bases::types::ByteSize;
using bases::types::Size;
using bases::types::ValueStoreIdx;

// The kind named by the high nibble of a descriptor's first byte.
using common::property_descriptor::PropType;

// Given a byte whose low nibble is 0. 0x40 is a reserved kind that this reader refuses; the other
// unknown nibbles are "Invalid property type (<byte>)" at `offset`.
PropType prop_type_from(std::uint8_t masked, bases::types::Offset offset);

struct Padding {};
struct VariantId {};

struct ContentAddress {
  ByteSize pack_id_size = ByteSize::U1;
  ByteSize content_id_size = ByteSize::U1;
  std::optional<std::uint16_t> default_pack_id;
};

struct UnsignedInt {
  ByteSize size = ByteSize::U1;
  std::optional<std::uint64_t> default_value;
};

struct SignedInt {
  ByteSize size = ByteSize::U1;
  std::optional<std::int64_t> default_value;
};

// The value-store part of an array: the width of its value id and the store that holds it.
struct ArrayStore {
  ByteSize key_size = ByteSize::U1;
  ValueStoreIdx store_idx;
};

struct ArrayDefault {
  std::uint64_t size = 0;
  std::vector<std::uint8_t> base;         // fixed_array_len bytes
  std::optional<std::uint64_t> value_id;  // present when the array has a store
};

struct Array {
  // Width of the length field, absent when the record holds no length.
  std::optional<ByteSize> size;
  std::uint8_t fixed_array_len = 0;
  std::optional<ArrayStore> deported;
  std::optional<ArrayDefault> default_value;
};

// A deported integer: the record (or the layout) holds a key, the value store the integer.
struct DeportedInt {
  ByteSize size = ByteSize::U1;  // width of the value in the store
  ValueStoreIdx store_idx;
  std::variant<ByteSize, std::uint64_t> key;  // the key width, or the default key
};
struct DeportedUnsignedInt : DeportedInt {};
struct DeportedSignedInt : DeportedInt {};

using PropertyKind = std::variant<Padding, ContentAddress, UnsignedInt, SignedInt, Array, VariantId,
                                  DeportedUnsignedInt, DeportedSignedInt>;

struct RawProperty {
  Size size = 0;                    // bytes it occupies in a record
  std::optional<std::string> name;  // absent for padding
  PropertyKind kind;

  static RawProperty parse(bases::parse::Parser& parser);
  bool is_variant_id() const { return std::holds_alternative<VariantId>(kind); }
  bool is_padding() const { return std::holds_alternative<Padding>(kind); }
};

struct RawLayout {
  std::vector<RawProperty> properties;

  // `count` descriptors (the layout block's head gives the count).
  static RawLayout parse(bases::parse::Parser& parser, std::uint8_t count);
};

}  // namespace velmor::reader::directory_pack::raw_layout
