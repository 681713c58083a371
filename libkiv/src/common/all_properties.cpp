/*
 * Checks that an opened entry store has the layout of a kiv archive and turns that layout into
 * typed readers, one for each property. AllProperties::create first checks the variants and their
 * indexes, then finds each property by name in the common part or in its variant's part, and
 * bundles the readers with the store they decode. A mismatch throws here, at the start, so reading
 * a record later needs no lookup by name. The bundle also keeps the offset of the variant byte,
 * which entry_type uses to tell what a record is.
 */
#include "libkiv/common/all_properties.hpp"

#include <string>

#include "velmor/bases/types/error.hpp"

namespace libkiv::common::properties {
namespace {

using velmor::Error;
using velmor::reader::directory_pack::layout::Properties;
using LayoutProperty = velmor::reader::directory_pack::layout::property::Property;

// A missing property becomes an error that names both the property and the part searched, so a
// foreign archive is refused with a reason instead of through a null pointer.
const LayoutProperty& required(const Properties& part, std::string_view part_name, std::string_view name) {
  const auto* property = part.find(name);
  if (!property)
    throw Error::other("Not a kiv archive: no property \"" + std::string(name) + "\" in " + std::string(part_name));
  return *property;
}

}  // namespace

AllProperties AllProperties::create(std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store,
                                    const velmor::reader::directory_pack::ValueStorage& values) {
  const auto& layout = store->get_layout();
  const auto& variants = layout.variant_part;
  // The count is checked before the fixed subscripts below are used on the variants, so those
  // cannot run past the end.
  if (!variants || variants->variants.size() != entry_type::entry_type_count) {
    throw Error::other("Not a kiv archive: the entries must have the variants file, dir and link");
  }
  // The entry's type is read from its variant byte, so the names must sit at their types' indexes.
  const entry_type::EntryType types[] = {entry_type::EntryType::File, entry_type::EntryType::Dir,
                                         entry_type::EntryType::Link};
  for (const auto type : types) {
    const auto name = entry_type::to_string(type);
    // The right count is not enough: a store with the order dir, file, link fails on the first
    // turn, because "file" sits at 1 while EntryType::File is 0.
    if (variants->variant_index(name) != static_cast<std::uint8_t>(type)) {
      throw Error::other("Not a kiv archive: variant \"" + std::string(name) + "\" is not at index " +
                         std::to_string(static_cast<unsigned>(type)));
    }
  }
  const auto& common = layout.common;
  const auto& file = *variants->variants[static_cast<std::size_t>(entry_type::EntryType::File)];
  const auto& dir = *variants->variants[static_cast<std::size_t>(entry_type::EntryType::Dir)];
  const auto& link = *variants->variants[static_cast<std::size_t>(entry_type::EntryType::Link)];
  const auto p = [](Property prop) { return to_string(prop); };

  const auto int_of = [&](const Properties& part, std::string_view part_name, Property prop) {
    return vp::IntProperty::from(required(part, part_name, p(prop)), values);
  };
  auto name = vp::ArrayProperty::from(required(common, "common", p(Property::Name)), values);
  auto parent = int_of(common, "common", Property::Parent);
  auto owner = int_of(common, "common", Property::Owner);
  auto group = int_of(common, "common", Property::Group);
  auto rights = int_of(common, "common", Property::Rights);
  auto mtime = int_of(common, "common", Property::Mtime);
  auto content = vp::ContentProperty::from(required(file, "file", p(Property::Content)));
  auto size = int_of(file, "file", Property::Size);
  auto first_child = int_of(dir, "dir", Property::FirstChild);
  auto nb_children = int_of(dir, "dir", Property::NbChildren);
  auto target = vp::ArrayProperty::from(required(link, "link", p(Property::Target)), values);
  // Moving the shared pointer passes on ownership without destroying the store, so variants, taken
  // from its layout, can still be read for the last field.
  return AllProperties{std::move(store),
                       std::move(name),
                       parent,
                       owner,
                       group,
                       rights,
                       mtime,
                       content,
                       size,
                       first_child,
                       nb_children,
                       std::move(target),
                       variants->variant_id_offset};
}

entry_type::EntryType AllProperties::entry_type(const velmor::bases::parse::RandomParser& entry) const {
  return entry_type::read(entry, variant_id_offset);
}

}  // namespace libkiv::common::properties
