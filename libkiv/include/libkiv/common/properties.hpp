// The properties of an archive entry, in schema order.
#pragma once

#include <cstdint>
#include <string_view>

namespace libkiv::common::properties {

enum class Property : std::uint8_t {
  Name = 0,
  Parent = 1,
  Owner = 2,
  Group = 3,
  Rights = 4,
  Mtime = 5,
  Content = 6,
  Size = 7,
  FirstChild = 8,
  NbChildren = 9,
  Target = 10,
};

inline constexpr std::size_t property_count = 11;

// The property's name in the schema and in the layout written to disk.
std::string_view to_string(Property property);

}  // namespace libkiv::common::properties
