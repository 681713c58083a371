// An entry store's layout: named properties with their byte offsets inside a record, one set for
// the part common to all records and, when the store has variants, one set per variant.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/reader/directory_pack/raw_layout.hpp"

namespace velmor::reader::directory_pack::layout {

namespace property {
struct Property {
  bases::types::Offset offset = 0;  // from the record's first byte
  raw_layout::PropertyKind kind;
};
}  // namespace property

namespace properties {
// Padding and variant-id descriptors take room but are not named here.
class Properties {
 public:
  Properties() = default;
  // The first descriptor lies at `base`, each next one right after the previous one; a later
  // descriptor of a name replaces an earlier one.
  Properties(bases::types::Offset base, std::span<const raw_layout::RawProperty> descriptors);

  const property::Property* find(std::string_view name) const;
  const std::map<std::string, property::Property, std::less<>>& all() const { return by_name_; }

 private:
  std::map<std::string, property::Property, std::less<>> by_name_;
};
}  // namespace properties

using properties::Properties;

struct VariantPart {
  // The one-byte variant index lies here in every record; it equals the common part's size.
  bases::types::Offset variant_id_offset = 0;
  std::vector<std::shared_ptr<const Properties>> variants;
  std::map<std::string, std::uint8_t, std::less<>> names;

  std::optional<std::uint8_t> variant_index(std::string_view name) const;
  // Null for an index past the variants.
  const Properties* variant(std::uint8_t index) const;
};

struct Layout {
  Properties common;
  std::optional<VariantPart> variant_part;
  std::uint16_t entry_size = 0;
  bases::types::EntryCount entry_count;
  bool is_entry_checked = false;

  // Entry count, flags, entry size, variant count, then the descriptors. Every part must fit the
  // record: a common part larger than the entry size is refused.
  static Layout parse(bases::parse::Parser& parser);
};

}  // namespace velmor::reader::directory_pack::layout
