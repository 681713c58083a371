// The kinds of archive entries; also the order of the schema's variants, so an entry's
// variant id is its type.
#pragma once

#include <cstdint>
#include <string_view>

#include "velmor/bases/parse/random_parser.hpp"
#include "velmor/bases/types.hpp"

namespace libkiv::common::entry_type {

enum class EntryType : std::uint8_t { File = 0, Dir = 1, Link = 2 };

inline constexpr std::size_t entry_type_count = 3;

std::string_view to_string(EntryType type);

// The type of an entry record, from its variant byte at variant_id_offset. A byte other than 0, 1
// and 2 is kind Other "Invalid variant id".
EntryType read(const velmor::bases::parse::RandomParser& record, velmor::bases::types::Offset variant_id_offset);

}  // namespace libkiv::common::entry_type
