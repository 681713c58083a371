// The layout of an entry store's records: fixed-width property descriptors, defaults held once,
// a variant-id byte leading every variant part and paddings to one common size. Serialised into
// the entry store's tail as the layout block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"
#include "velmor/common/layout_block.hpp"
#include "velmor/common/property_descriptor.hpp"
#include "velmor/creator/directory_pack/value.hpp"
#include "velmor/creator/directory_pack/value_store.hpp"

namespace velmor::creator::directory_pack::layout {

using bases::types::ByteSize;

namespace descriptor = common::property_descriptor;
namespace block = common::layout_block;

// Limits of the descriptors and of the layout block.
namespace limits {
inline constexpr std::size_t max_variants = 255;
inline constexpr std::size_t max_descriptors = 255;
inline constexpr std::size_t max_entry_size = 0xFFFF;
// What the descriptor's bit fields can hold.
inline constexpr std::size_t max_fixed_array_len = descriptor::array_fixed_len_mask;
inline constexpr unsigned max_key_size = 0xFFu >> descriptor::array_key_size_shift;
inline constexpr std::uint64_t max_array_size = 0x00FFFFFF;
inline constexpr unsigned max_array_length_width = descriptor::array_length_width_mask;
inline constexpr unsigned max_content_id_width = descriptor::content_id_width_mask + 1u;
inline constexpr unsigned max_pack_id_width = 2;
inline constexpr std::size_t max_padding = descriptor::padding_mask + 1u;
inline constexpr std::size_t max_name = 255;
}  // namespace limits

namespace property {

enum class Kind : std::uint8_t { VariantId, Array, IndirectArray, ContentAddress, UnsignedInt, SignedInt, Padding };

struct Property {
  Kind kind = Kind::Padding;
  std::string name;  // the property's text form, or the variant's for a VariantId
  // UnsignedInt, SignedInt: the width; Array: the length-field width; ContentAddress: the content-id width.
  ByteSize size = ByteSize::U1;
  ByteSize pack_id_size = ByteSize::U1;
  std::uint8_t fixed_array_len = 0;
  ByteSize key_size = ByteSize::U1;
  std::optional<value_store::StoreHandle> store;
  std::optional<std::uint64_t> unsigned_default;
  std::optional<std::int64_t> signed_default;
  std::optional<std::uint16_t> default_pack_id;
  std::uint8_t padding = 0;
  // Where the entry keeps this property's value; -1 for a variant id or a padding.
  int slot = -1;

  // The bytes it takes in every record of its part.
  std::size_t record_size() const;
  // Appends the descriptor; returns its byte count.
  std::size_t serialize(bases::write::private_::Serializer& ser) const;
  // Writes the record bytes of a value at `out`; returns the count.
  std::size_t write_value(const value::Value* values, std::uint8_t variant_idx, std::uint8_t* out) const;
};

}  // namespace property

namespace properties {

struct Properties final : bases::write::private_::Serializable {
  std::vector<property::Property> list;
  std::size_t record_size() const;
  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace properties

namespace entry {

// The layout without the variant names' type.
struct EntryLayout final : bases::write::private_::Serializable {
  properties::Properties common;
  std::vector<properties::Properties> variants;
  std::uint16_t entry_size = 0;

  std::size_t descriptor_count() const;
  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
  // Writes one record of exactly entry_size bytes at `out`. `variant_idx` is ignored without
  // variants. A value of the wrong kind is the container error "Not a ..." of the Other kind.
  void serialize_record(const value::Value* values, std::optional<std::uint8_t> variant_idx, std::uint8_t* out) const;
};

template <class PN, class VN>
struct Entry final : bases::write::private_::Serializable {
  EntryLayout layout;
  std::vector<VN> variant_names;  // in variant order: the position is the variant index

  std::optional<std::uint8_t> variant_idx(const VN& name) const {
    for (std::size_t i = 0; i < variant_names.size(); ++i) {
      if (variant_names[i] == name) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
  }
  std::uint16_t entry_size() const { return layout.entry_size; }
  std::size_t serialize(bases::write::private_::Serializer& ser) const override { return layout.serialize(ser); }
};

}  // namespace entry

}  // namespace velmor::creator::directory_pack::layout
