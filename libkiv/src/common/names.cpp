/*
 * Gives the names under which properties and entry types are looked up in an archive's layout.
 * Each table is indexed by the enum's value, so both must keep the same order; a value past the
 * table throws.
 */
#include <array>

#include "libkiv/common/entry_type.hpp"
#include "libkiv/common/properties.hpp"

namespace libkiv::common {

std::string_view properties::to_string(Property property) {
  static constexpr std::array<std::string_view, property_count> names = {
      "name", "parent", "owner", "group", "rights", "mtime", "content", "size", "first_child", "nb_children", "target",
  };
  return names.at(static_cast<std::size_t>(property));
}

std::string_view entry_type::to_string(EntryType type) {
  static constexpr std::array<std::string_view, entry_type_count> names = {"file", "dir", "link"};
  return names.at(static_cast<std::size_t>(type));
}

}  // namespace libkiv::common
