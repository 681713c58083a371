// The value a creator gives for one property of an entry.
#pragma once

#include <cstdint>
#include <variant>

#include "velmor/bases/types.hpp"

namespace velmor::common::value {

struct Content {
  bases::types::ContentAddress address;
};
struct Unsigned {
  std::uint64_t value = 0;
};
struct Signed {
  std::int64_t value = 0;
};
// Known once the entries are numbered; read afresh at every use.
struct UnsignedWord {
  bases::types::Word<std::uint64_t> word;
};
struct SignedWord {
  bases::types::Word<std::int64_t> word;
};
struct Array {
  bases::types::Bytes bytes;
};

using Value = std::variant<Content, Unsigned, Signed, UnsignedWord, SignedWord, Array>;

}  // namespace velmor::common::value
