/*
 * Decodes property descriptors into RawProperty values. The first byte of each holds the type,
 * which picks a helper, and also flags and widths that the helper reads. Helpers take the
 * remaining bytes strictly in stream order, with the name last. The recorded size leaves out
 * whatever a default in the descriptor already supplies.
 */
#include "velmor/reader/directory_pack/raw_layout.hpp"

#include <string>

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::reader::directory_pack::raw_layout {
namespace {

namespace d = common::property_descriptor;
using d::code;

using bases::parse::Parser;
using bases::types::byte_count;

// The bits hold the width minus one, so 0 means one byte and 2 means three bytes.
ByteSize width(unsigned low_bits) { return bases::types::byte_size_from(low_bits + 1); }

std::string read_name(Parser& parser) { return bases::parse::PString::parse(parser).to_text(); }

RawProperty content_address(std::uint8_t first, Parser& parser) {
  ContentAddress kind;
  kind.pack_id_size = (first & d::pack_id_two_bytes) ? ByteSize::U2 : ByteSize::U1;
  kind.content_id_size = width(first & d::content_id_width_mask);
  Size size = byte_count(kind.content_id_size);
  // Only the pack id can have a default, so the content id is counted either way. A one-byte pack
  // id and a three-byte content id give size 4, or 3 with a default.
  if (first & d::has_default) {
    kind.default_pack_id = static_cast<std::uint16_t>(parser.read_usized(kind.pack_id_size));
  } else {
    size += byte_count(kind.pack_id_size);
  }
  // The name comes after any default in the stream, so it can only be read once the default has
  // been consumed.
  return RawProperty{size, read_name(parser), kind};
}

template <class Int>
RawProperty integer(std::uint8_t first, Parser& parser) {
  Int kind;
  kind.size = width(first & d::int_width_mask);
  Size size = byte_count(kind.size);
  if (first & d::has_default) {
    // The type argument picks the signed or unsigned read at compile time, so both integer kinds
    // share one layout.
    if constexpr (std::is_same_v<Int, SignedInt>) {
      kind.default_value = parser.read_isized(kind.size);
    } else {
      kind.default_value = parser.read_usized(kind.size);
    }
    size = 0;
  }
  return RawProperty{size, read_name(parser), kind};
}

RawProperty array(std::uint8_t first, Parser& parser) {
  Array kind;
  const unsigned length_width = first & d::array_length_width_mask;
  // Zero means no length field, so the raw bits are the width itself. The minus one cancels the
  // one that width() adds.
  if (length_width != 0) kind.size = width(length_width - 1);
  // This byte carries the key size in its high bits and the inline length in its low bits.
  const std::uint8_t b = parser.read_u8();
  const unsigned key_size = b >> d::array_key_size_shift;
  kind.fixed_array_len = b & d::array_fixed_len_mask;
  // The store index byte is present only with a nonzero key size; reading it otherwise would
  // swallow the next field.
  if (key_size != 0) {
    kind.deported = ArrayStore{width(key_size - 1), ValueStoreIdx(parser.read_u8())};
  }
  // A two-byte length, four inline bytes and a one-byte key give 7.
  Size size = length_width + kind.fixed_array_len + key_size;
  if (first & d::has_default) {
    // A default needs its length: without a length field the array could not be resolved.
    if (!kind.size) {
      throw Error::format("Array property with a default must have a length field", parser.global_offset());
    }
    // A default is laid out like a value: length, inline bytes, then the key if there is a store.
    ArrayDefault def;
    def.size = parser.read_usized(*kind.size);
    const auto base = parser.read_slice(kind.fixed_array_len);
    def.base.assign(base.begin(), base.end());
    if (kind.deported) def.value_id = parser.read_usized(kind.deported->key_size);
    kind.default_value = std::move(def);
    size = 0;
  }
  return RawProperty{size, read_name(parser), std::move(kind)};
}

// The size kept in the kind is the integer's own width, while the property's size is that of the
// key. With a default, key holds the key value itself, otherwise just its width.
template <class Deported>
RawProperty deported(std::uint8_t first, Parser& parser) {
  Deported kind;
  kind.size = width(first & d::int_width_mask);
  const ByteSize key_width = width(parser.read_u8() & d::deported_key_width_mask);
  kind.store_idx = ValueStoreIdx(parser.read_u8());
  Size size = byte_count(key_width);
  if (first & d::has_default) {
    kind.key = parser.read_usized(key_width);
    size = 0;
  } else {
    kind.key = key_width;
  }
  return RawProperty{size, read_name(parser), kind};
}

}  // namespace

// The cast happens only for listed codes, so callers get a named enumerator. The offset serves the
// error texts alone.
PropType prop_type_from(std::uint8_t masked, bases::types::Offset offset) {
  switch (masked) {
    case code(PropType::Padding):
    case code(PropType::ContentAddress):
    case code(PropType::UnsignedInt):
    case code(PropType::SignedInt):
    case code(PropType::Array):
    case code(PropType::VariantId):
    case code(PropType::DeportedUnsignedInt):
    case code(PropType::DeportedSignedInt):
      return static_cast<PropType>(masked);
    case d::reserved_type:
      throw Error::format("Reserved property type (64) is not supported", offset);
    default:
      throw Error::format("Invalid property type (" + std::to_string(masked) + ")", offset);
  }
}

RawProperty RawProperty::parse(Parser& parser) {
  const std::uint8_t first = parser.read_u8();
  switch (prop_type_from(first & d::type_mask, parser.global_offset())) {
    case PropType::Padding:
      // Padding stores its length minus one and has no name, so no name is read here.
      return RawProperty{Size{(first & d::padding_mask) + 1u}, std::nullopt, Padding{}};
    case PropType::ContentAddress:
      return content_address(first, parser);
    case PropType::UnsignedInt:
      return integer<UnsignedInt>(first, parser);
    case PropType::SignedInt:
      return integer<SignedInt>(first, parser);
    case PropType::Array:
      return array(first, parser);
    case PropType::VariantId:
      return RawProperty{1, read_name(parser), VariantId{}};
    case PropType::DeportedUnsignedInt:
      return deported<DeportedUnsignedInt>(first, parser);
    case PropType::DeportedSignedInt:
      return deported<DeportedSignedInt>(first, parser);
  }
  throw Error::format("Invalid property type (" + std::to_string(first & d::type_mask) + ")", parser.global_offset());
}

RawLayout RawLayout::parse(Parser& parser, std::uint8_t count) {
  RawLayout layout;
  layout.properties.reserve(count);
  for (unsigned i = 0; i < count; ++i) layout.properties.push_back(RawProperty::parse(parser));
  return layout;
}

}  // namespace velmor::reader::directory_pack::raw_layout
