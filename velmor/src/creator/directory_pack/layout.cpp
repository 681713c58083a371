/*
 * Describes how an entry looks in bytes, and writes both that description and the records. An
 * EntryLayout holds the common properties and one list per variant; serialize writes their
 * descriptors, and serialize_record walks the same lists in the same order for one entry.
 * record_size and write_value of a Property must agree for every kind, because entry sizes are
 * summed from the first and records are produced by the second. A default moves a value from the
 * records into the descriptor.
 */
#include "velmor/creator/directory_pack/layout.hpp"

#include <cstring>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator::directory_pack::layout {

using bases::types::byte_count;
using bases::write::private_::serialize_string;
using bases::write::private_::Serializer;
using descriptor::PropType;

namespace property {

namespace {

// Writes the low bytes first and drops whatever lies above the width, so the width must already
// fit the value. 0x1234 in two bytes becomes 34 12, and a negative number cast to unsigned keeps
// its two's complement form: -2 in one byte is FE.
inline std::size_t put_le(std::uint8_t* out, std::uint64_t value, ByteSize width) {
  const unsigned n = byte_count(width);
  for (unsigned i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return n;
}

[[noreturn]] void differs_from_default() { bases::internal_failure("A value differs from its property's default."); }

// An integer goes into the record unless the property holds it as its default.
template <class Int>
std::size_t put_int(std::optional<Int> value, const std::optional<Int>& default_value, ByteSize width,
                    std::uint8_t* out) {
  if (!value) throw Error::other_static("Not a unsigned");
  if (!default_value) return put_le(out, static_cast<std::uint64_t>(*value), width);
  // With a default nothing goes into the record, so a value that differs would be lost; it stops
  // the writing instead.
  if (*value != *default_value) differs_from_default();
  return 0;
}

// Descriptors name a store by its index, so the value stores have to be finalized before the
// layout is serialized.
std::uint8_t store_index(const std::optional<value_store::StoreHandle>& store) {
  const auto idx = store ? store->get_idx() : std::nullopt;
  if (!idx) bases::internal_failure("An array property's value store has no index: it is not finalized.");
  return idx->value;
}

}  // namespace

std::size_t Property::record_size() const {
  switch (kind) {
    case Kind::VariantId:
      return 1;
    case Kind::Array:
      // Length, inline bytes and store id: a 2-byte length, 4 inline bytes and a 1-byte id take 7
      // bytes, however long the array is.
      return byte_count(size) + fixed_array_len + byte_count(key_size);
    case Kind::IndirectArray:
      return byte_count(key_size);
    case Kind::ContentAddress:
      // A default removes just the pack id from the record; the content id is still written.
      return byte_count(size) + (default_pack_id ? 0 : byte_count(pack_id_size));
    case Kind::UnsignedInt:
      return unsigned_default ? 0 : byte_count(size);
    case Kind::SignedInt:
      return signed_default ? 0 : byte_count(size);
    case Kind::Padding:
      return padding;
  }
  return 0;
}

std::size_t Property::serialize(Serializer& ser) const {
  std::size_t n = 0;
  switch (kind) {
    case Kind::Padding:
      // Sizes from 1 to 16 are coded as 0 to 15 on top of the type, so 0 has no code. A padding is
      // a single byte and returns before the name is written.
      return ser.write_u8(static_cast<std::uint8_t>(descriptor::code(PropType::Padding) + (padding - 1)));
    case Kind::VariantId:
      n += ser.write_u8(descriptor::code(PropType::VariantId));
      break;
    case Kind::ContentAddress: {
      std::uint8_t first = descriptor::code(PropType::ContentAddress) + static_cast<std::uint8_t>(byte_count(size) - 1);
      if (pack_id_size == ByteSize::U2) first |= descriptor::pack_id_two_bytes;
      if (default_pack_id) first |= descriptor::has_default;
      n += ser.write_u8(first);
      if (default_pack_id) n += ser.write_usized(*default_pack_id, pack_id_size);
      break;
    }
    case Kind::UnsignedInt:
    case Kind::SignedInt: {
      const bool is_unsigned = kind == Kind::UnsignedInt;
      const bool has = is_unsigned ? unsigned_default.has_value() : signed_default.has_value();
      std::uint8_t first = descriptor::code(is_unsigned ? PropType::UnsignedInt : PropType::SignedInt) +
                           static_cast<std::uint8_t>(byte_count(size) - 1);
      if (has) first |= descriptor::has_default;
      n += ser.write_u8(first);
      if (has && is_unsigned) n += ser.write_usized(*unsigned_default, size);
      if (has && !is_unsigned) n += ser.write_isized(*signed_default, size);
      break;
    }
    case Kind::Array:
      // The width is added without the usual minus one, because an added 0 marks an array with no
      // length and no inline bytes, which is what the indirect case below writes.
      n += ser.write_u8(descriptor::code(PropType::Array) + static_cast<std::uint8_t>(byte_count(size)));
      // Both numbers share this byte, so fixed_array_len has to stay below 1 <<
      // array_key_size_shift or it would run into the key width.
      n += ser.write_u8(
          static_cast<std::uint8_t>((byte_count(key_size) << descriptor::array_key_size_shift) + fixed_array_len));
      n += ser.write_u8(store_index(store));
      break;
    case Kind::IndirectArray:
      n += ser.write_u8(descriptor::code(PropType::Array));
      n += ser.write_u8(static_cast<std::uint8_t>(byte_count(key_size) << descriptor::array_key_size_shift));
      n += ser.write_u8(store_index(store));
      break;
  }
  n += serialize_string(ser, name);
  return n;
}

// Writes one field at out and returns its size, by which the caller moves on. It returns 0 for an
// integer held as default.
std::size_t Property::write_value(const value::Value* values, std::uint8_t variant_idx, std::uint8_t* out) const {
  switch (kind) {
    case Kind::VariantId:
      *out = variant_idx;
      return 1;
    case Kind::Padding:
      std::memset(out, 0, padding);
      return padding;
    default:
      break;
  }
  // Variant ids and paddings have no value and no slot, so they are dealt with before this access.
  const value::Value& v = values[slot];
  switch (kind) {
    case Kind::UnsignedInt:
      return put_int(value::as_unsigned(v), unsigned_default, size, out);
    case Kind::SignedInt:
      return put_int(value::as_signed(v), signed_default, size, out);
    case Kind::ContentAddress: {
      const auto* c = std::get_if<value::Content>(&v);
      if (!c) throw Error::other_static("Not a Content");
      std::size_t n = 0;
      if (default_pack_id) {
        if (c->address.pack_id.value != *default_pack_id) differs_from_default();
      } else {
        n += put_le(out, c->address.pack_id.value, pack_id_size);
      }
      return n + put_le(out + n, c->address.content_id.value, size);
    }
    case Kind::Array: {
      const auto a = value::as_array(v);
      if (!a) {
        if (std::holds_alternative<value::IndirectArray>(v)) {
          bases::internal_failure("An indirect array value reached an array property with inline bytes.");
        }
        throw Error::other_static("Not a Array");
      }
      std::size_t n = put_le(out, a->size, size);
      std::memcpy(out + n, a->inline_bytes.data(), a->inline_bytes.size());
      // The rest of the inline area is zeroed; the length in front tells fill from data. For 4
      // inline bytes and the value "ab" the record holds 2, a, b, 0, 0 and then the id. The
      // subtraction needs at most fixed_array_len inline bytes, which transform_value ensures by
      // its cut.
      std::memset(out + n + a->inline_bytes.size(), 0, fixed_array_len - a->inline_bytes.size());
      n += fixed_array_len;
      return n + put_le(out + n, a->id->id(), key_size);
    }
    case Kind::IndirectArray: {
      const auto* i = std::get_if<value::IndirectArray>(&v);
      if (!i) throw Error::other_static("Not a indirect Array");
      return put_le(out, i->id.id(), key_size);
    }
    default:
      return 0;
  }
}

}  // namespace property

namespace properties {

std::size_t Properties::record_size() const {
  std::size_t n = 0;
  for (const auto& p : list) n += p.record_size();
  return n;
}

std::size_t Properties::serialize(Serializer& ser) const {
  std::size_t n = 0;
  for (const auto& p : list) n += p.serialize(ser);
  return n;
}

}  // namespace properties

namespace entry {

std::size_t EntryLayout::descriptor_count() const {
  std::size_t n = common.list.size();
  for (const auto& v : variants) n += v.list.size();
  return n;
}

std::size_t EntryLayout::serialize(Serializer& ser) const {
  // Variant and descriptor counts have one byte each in the head. The schema's limits keep them
  // within 255, and variant ids and paddings count as descriptors too.
  const block::Head head{entry_size, static_cast<std::uint8_t>(variants.size()),
                         static_cast<std::uint8_t>(descriptor_count())};
  std::size_t n = bases::record::write(ser, head);
  n += common.serialize(ser);
  for (const auto& v : variants) n += v.serialize(ser);
  return n;
}

void EntryLayout::serialize_record(const value::Value* values, std::optional<std::uint8_t> variant_idx,
                                   std::uint8_t* out) const {
  // A variant index must be given exactly when the layout has variants; otherwise the variant part
  // would be left out or looked up in an empty list.
  if (variants.empty() != !variant_idx.has_value()) {
    bases::internal_failure("assertion failed: self.variants.is_empty() == entry.variant_name().is_none()");
  }
  std::size_t n = 0;
  const std::uint8_t vid = variant_idx.value_or(0);
  for (const auto& p : common.list) n += p.write_value(values, vid, out + n);
  if (variant_idx) {
    for (const auto& p : variants[*variant_idx].list) n += p.write_value(values, vid, out + n);
  }
  // Records lie back to back, so a wrong size would leave a gap or run into the next one. out must
  // have room for entry_size bytes.
  if (n != entry_size) bases::internal_failure("A record's size differs from the layout's entry size.");
}

}  // namespace entry

}  // namespace velmor::creator::directory_pack::layout
