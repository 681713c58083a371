// Decoding of the base types, and the display forms of sizes, indexes and counts in messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::bases::parse {

// A one-byte length and that many bytes, kept raw.
struct PString {
  std::vector<std::uint8_t> bytes;

  static PString parse(Parser& parser);
  // As text; bytes that are not UTF-8 are the format error "Utf8DecodingError".
  std::string to_text() const;
};

template <>
struct Parsable<types::SizedOffset> {
  static types::SizedOffset parse(Parser& parser) { return types::SizedOffset::from_u64(parser.read_u64()); }
};

// Refuses a width outside 1..8 with kind OtherStatic "Not a valid size of ByteSize".
template <>
struct Parsable<types::ByteSize> {
  static types::ByteSize parse(Parser& parser) { return types::byte_size_from(parser.read_u8()); }
};

// "Idx : 5", "Count : 3"; cluster and variant numbers get "Cluster " or "Variant " in front.
template <class Tag>
std::string display_number(const char* label, std::uint64_t value) {
  std::string prefix;
  if constexpr (std::is_same_v<Tag, types::ClusterTag>) prefix = "Cluster ";
  if constexpr (std::is_same_v<Tag, types::VariantTag>) prefix = "Variant ";
  return prefix + label + " : " + std::to_string(value);
}
template <class T, class Tag>
std::string display(types::Idx<T, Tag> idx) {
  return display_number<Tag>("Idx", idx.value);
}
template <class T, class Tag>
std::string display(types::Count<T, Tag> count) {
  return display_number<Tag>("Count", count.value);
}

}  // namespace velmor::bases::parse
