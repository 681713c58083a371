// The kinds of archive entries; also the order of the schema's variants, so an entry's
// variant id is its type.
#pragma once

#include <cstdint>
#include <string_view>

namespace libkiv::common::entry_type {

enum class EntryType : std::uint8_t { File = 0, Dir = 1, Link = 2 };

inline constexpr std::size_t entry_type_count = 3;

std::string_view to_string(EntryType type);

}  // namespace libkiv::common::entry_type
