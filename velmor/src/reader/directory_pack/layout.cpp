/*
 * Builds the layout of an entry from a flat list of property descriptors. Descriptors before the
 * first variant id form the common part, which starts at offset 0. The rest are split into
 * variants that each fill the remainder of the entry, so the sizes decide where one variant ends.
 * Offsets in both parts count from the start of the entry, and names lead to a property or to a
 * variant number.
 */
#include "velmor/reader/directory_pack/layout.hpp"

#include <string>

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/record/read.hpp"
#include "velmor/common/entry_store_tail.hpp"
#include "velmor/common/layout_block.hpp"

namespace velmor::reader::directory_pack::layout {
namespace {

using bases::types::Offset;
using bases::types::Size;
using raw_layout::RawProperty;

Size total_size(std::span<const RawProperty> descriptors) {
  Size sum = 0;
  for (const auto& d : descriptors) sum += d.size;
  return sum;
}

struct PendingVariant {
  std::string name;
  std::vector<RawProperty> descriptors;
  Size size = 0;
};

// With a common part of 4 bytes and entries of 10, base is 5 and each variant must fill exactly 5
// bytes. Descriptors of 2 and 3 bytes complete one; 2 and 4 make 6 and are rejected.
VariantPart build_variants(std::span<const RawProperty> rest, Size common_size, std::uint16_t entry_size,
                           bases::types::VariantCount variant_count, Offset position) {
  // The extra byte holds the variant id, which is why the size of a VariantId descriptor is not
  // added to its variant.
  const Size base = common_size + 1;
  if (base > entry_size) {
    throw Error::format("Common part size (" + std::to_string(common_size) + ") + 1 cannot exceed the entry size (" +
                            std::to_string(entry_size) + ")",
                        position);
  }
  // Cannot wrap, because base was just checked against entry_size.
  const Size room = entry_size - base;
  std::optional<PendingVariant> current;
  std::vector<PendingVariant> done;
  for (const auto& d : rest) {
    if (d.is_variant_id()) {
      if (current) throw Error::format("VariantId cannot be in the middle of a variant definition.", position);
      current = PendingVariant{d.name.value_or(std::string{}), {}, 0};
      continue;
    }
    if (!current) {
      // The writer ends the largest variant with a 0-byte descriptor (a property held as a
      // default) after the one that fills it: such descriptors belong to the finished variant.
      if (d.size == 0 && !done.empty()) {
        done.back().descriptors.push_back(d);
        continue;
      }
      throw Error::format("Variant definition must start with a VariantId.", position);
    }
    current->descriptors.push_back(d);
    current->size += d.size;
    if (current->size < room) continue;
    if (current->size > room) {
      throw Error::format("Sum of variant size (" + std::to_string(base) + ") + " + std::to_string(current->size) +
                              " cannot exceed the entry size (" + std::to_string(entry_size) + ")",
                          position);
    }
    done.push_back(std::move(*current));
    current.reset();
  }
  if (current && !current->descriptors.empty()) throw Error::format("We cannot have left over variant definiton.");
  if (done.size() != variant_count.value) {
    throw Error::format("Entry declare (" + bases::parse::display(variant_count) +
                            ") variants but properties define (" + std::to_string(done.size()) + ")",
                        position);
  }
  VariantPart part;
  part.variant_id_offset = common_size;
  for (std::size_t i = 0; i < done.size(); ++i) {
    // Variants are numbered in the order they are defined, and all start at the same base because
    // they share the same bytes of the entry.
    part.variants.push_back(std::make_shared<const Properties>(base, done[i].descriptors));
    part.names[done[i].name] = static_cast<std::uint8_t>(i);
  }
  return part;
}

}  // namespace

namespace properties {
Properties::Properties(Offset base, std::span<const RawProperty> descriptors) {
  Offset offset = base;
  // Padding gets no name but still moves the offset: a 2-byte property, 1 byte of padding and a
  // second property put the latter at base + 3. If a name repeats, the last descriptor wins.
  for (const auto& d : descriptors) {
    if (d.name && !d.is_padding() && !d.is_variant_id()) {
      by_name_.insert_or_assign(*d.name, property::Property{offset, d.kind});
    }
    offset += d.size;
  }
}

// The pointer refers into by_name_, so it must not outlive this object. An unknown name gives
// null.
const property::Property* Properties::find(std::string_view name) const {
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &it->second;
}
}  // namespace properties

std::optional<std::uint8_t> VariantPart::variant_index(std::string_view name) const {
  const auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// The index may come from entry data, so one past the last variant gives null instead of reading
// out of range.
const Properties* VariantPart::variant(std::uint8_t index) const {
  return index < variants.size() ? variants[index].get() : nullptr;
}

Layout Layout::parse(bases::parse::Parser& parser) {
  namespace tail = common::entry_store_tail;
  // EntryStoreBuilder::parse has already consumed the kind byte when this runs.
  const auto head = bases::record::read<tail::Head>(parser, tail::kind_size);
  const auto block = bases::record::read<common::layout_block::Head>(parser);
  Layout layout;
  layout.entry_count = head.entry_count;
  layout.is_entry_checked = (head.flags & tail::entry_checked) != 0;
  layout.entry_size = block.entry_size;
  const bases::types::VariantCount variant_count(block.variant_count);
  const auto raw = raw_layout::RawLayout::parse(parser, block.descriptor_count);
  const Offset position = parser.global_offset();

  // A view into raw, which must stay alive until the properties and variants below are built.
  const std::span<const RawProperty> all(raw.properties);
  std::size_t common_end = 0;
  while (common_end < all.size() && !all[common_end].is_variant_id()) ++common_end;
  const auto common = all.first(common_end);
  const Size common_size = total_size(common);
  layout.common = Properties(0, common);

  if (variant_count.value == 0) {
    // Readers address properties inside the record only.
    if (common_size > layout.entry_size) {
      throw Error::format("Common part size (" + std::to_string(common_size) + ") cannot exceed the entry size (" +
                              std::to_string(layout.entry_size) + ")",
                          position);
    }
    return layout;
  }
  layout.variant_part =
      build_variants(all.subspan(common_end), common_size, layout.entry_size, variant_count, position);
  return layout;
}

}  // namespace velmor::reader::directory_pack::layout
