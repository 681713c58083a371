/*
 * Turns property descriptions from a layout into small readers that extract one typed value from
 * an entry. Each from checks the property's kind and looks up the value store it needs, so that
 * create, which runs per entry, only has to read bytes. A value may be a default held in the
 * layout, bytes in the entry itself, or a key in the entry that leads to a value store.
 */
#include "velmor/reader/directory_pack/builder/property.hpp"

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::reader::directory_pack::builder::property {
namespace {

[[noreturn]] void invalid_key() { throw Error::other("Invalid key"); }

// The property's kind when it is a `Kind`; any other kind is an invalid key.
template <class Kind>
const Kind& kind_of(const layout::property::Property& property) {
  const auto* kind = std::get_if<Kind>(&property.kind);
  if (!kind) invalid_key();
  return *kind;
}

std::uint64_t read_value(const value_store::ValueStore& store, std::uint64_t key, ByteSize size) {
  const auto bytes = store.get_data(key, bases::types::byte_count(size));
  return bases::parse::decode_usized(bytes, size);
}

}  // namespace

IntProperty IntProperty::new_plain(Offset offset, ByteSize size, std::optional<std::uint64_t> constant) {
  IntProperty out;
  out.offset_ = offset;
  out.size_ = size;
  out.constant_ = constant;
  return out;
}

// The key is either the width of a key held in each entry or one default key shared by all of
// them. A default key is resolved here, once, and the result kept as a constant, so such a
// property needs no store afterwards.
IntProperty IntProperty::new_from_deported(Offset offset, ByteSize size, std::variant<ByteSize, std::uint64_t> key,
                                           std::shared_ptr<const value_store::ValueStore> store) {
  IntProperty out;
  out.offset_ = offset;
  out.size_ = size;
  if (const auto* default_key = std::get_if<std::uint64_t>(&key)) {
    out.constant_ = read_value(*store, *default_key, size);
    return out;
  }
  out.key_size_ = std::get<ByteSize>(key);
  out.store_ = std::move(store);
  return out;
}

IntProperty IntProperty::from(const layout::property::Property& property, const ValueStorage& storage) {
  if (const auto* plain = std::get_if<raw_layout::UnsignedInt>(&property.kind)) {
    return new_plain(property.offset, plain->size, plain->default_value);
  }
  if (const auto* deported = std::get_if<raw_layout::DeportedUnsignedInt>(&property.kind)) {
    return new_from_deported(property.offset, deported->size, deported->key,
                             storage.get_value_store(deported->store_idx));
  }
  invalid_key();
}

// The order of the tests matters: a constant has no bytes in the entry to read, and without
// key_size_ the entry holds the number itself. With a 1-byte key and a 4-byte size, an entry byte
// of 7 fetches 4 bytes from the store under key 7.
std::uint64_t IntProperty::create(const RandomParser& entry) const {
  if (constant_) return *constant_;
  if (!key_size_) return entry.read_usized(offset_, size_);
  return read_value(*store_, entry.read_usized(offset_, *key_size_), size_);
}

ArrayProperty ArrayProperty::from(const layout::property::Property& property, const ValueStorage& storage) {
  const auto& array = kind_of<raw_layout::Array>(property);
  std::shared_ptr<const value_store::ValueStore> store;
  if (array.deported) store = storage.get_value_store(array.deported->store_idx);
  return ArrayProperty(property.offset, array, std::move(store));
}

raw_value::Array ArrayProperty::create(const RandomParser& entry) const {
  const std::uint8_t fixed_array_len = array_.fixed_array_len;
  // A default array takes nothing from the entry. It refers to the store only when the default
  // also carries a value id.
  if (const auto& fixed = array_.default_value) {
    std::optional<raw_value::Deported> deported;
    if (store_ && fixed->value_id) deported = raw_value::Deported{store_, *fixed->value_id};
    return raw_value::Array(fixed->size, raw_value::BaseArray(fixed->base), fixed_array_len, std::move(deported));
  }
  // The parser moves forward with each read, so the order must stay as size, base, then store key.
  // Parts the layout does not declare take up no bytes.
  auto parser = entry.create_parser(offset_);
  std::optional<bases::types::Size> size;
  if (array_.size) size = parser.read_usized(*array_.size);
  const auto base = raw_value::BaseArray::parse(fixed_array_len, parser);
  std::optional<raw_value::Deported> deported;
  if (array_.deported) deported = raw_value::Deported{store_, parser.read_usized(array_.deported->key_size)};
  return raw_value::Array(size, base, fixed_array_len, std::move(deported));
}

ContentProperty ContentProperty::from(const layout::property::Property& property) {
  return ContentProperty(property.offset, kind_of<raw_layout::ContentAddress>(property));
}

bases::types::ContentAddress ContentProperty::create(const RandomParser& entry) const {
  auto parser = entry.create_parser(offset_);
  const auto& default_pack_id = address_.default_pack_id;
  // A default pack id is not stored, so the content id then starts right at offset_. Otherwise it
  // follows the pack id: with a 1-byte pack id it starts at offset_ + 1.
  const std::uint16_t pack_id =
      default_pack_id ? *default_pack_id : static_cast<std::uint16_t>(parser.read_usized(address_.pack_id_size));
  const auto content_id = static_cast<std::uint32_t>(parser.read_usized(address_.content_id_size));
  return bases::types::ContentAddress{bases::types::PackId(pack_id), bases::types::ContentIdx(content_id)};
}

}  // namespace velmor::reader::directory_pack::builder::property
