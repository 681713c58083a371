// What an entry keeps for one property: the given value, or an array split between inline bytes
// and the property's value store. Kept in 24 bytes: an entry store holds millions of them.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "velmor/common/value.hpp"

namespace velmor::creator::directory_pack::value {

using common::value::Content;
using common::value::Signed;
using common::value::Unsigned;

// A computed word, without the constant a Word also holds (a constant one is stored as a number).
struct UnsignedWord {
  std::shared_ptr<const std::function<std::uint64_t()>> fn;
};
struct SignedWord {
  std::shared_ptr<const std::function<std::int64_t()>> fn;
};

// Names a value of the property's store: its position until the store is finalised and the
// entry store resolves it, its final id from then on. The store is the property's own.
class StoredId {
 public:
  StoredId() = default;
  explicit StoredId(std::uint64_t position) : value_(position | unresolved) {}
  bool resolved() const { return (value_ & unresolved) == 0; }
  std::uint64_t position() const { return value_ & ~unresolved; }
  // The final id; reading it before resolution is an internal failure.
  std::uint64_t id() const;
  void resolve(std::uint64_t id) { value_ = id; }

 private:
  // Ids hold at most 7 bytes and positions count values, so the top bit is free.
  static constexpr std::uint64_t unresolved = std::uint64_t{1} << 63;
  std::uint64_t value_ = unresolved;
};

// A byte string held whole in the value store.
struct IndirectArray {
  StoredId id;
};

// An array with at most three inline bytes, held in place.
struct ArrayS {
  static constexpr std::size_t max_inline = 3;
  StoredId id;
  std::uint32_t size = 0;  // total length
  std::uint8_t inline_len = 0;
  std::uint8_t bytes[max_inline] = {};
  std::span<const std::uint8_t> inline_bytes() const { return {bytes, inline_len}; }
};

// An array with more inline bytes, in a buffer of its own: the total length (u32), the inline
// length (u8), then the inline bytes.
struct Array {
  StoredId id;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t size() const;
  std::span<const std::uint8_t> inline_bytes() const { return {buffer.get() + 5, buffer[4]}; }
};

using Value = std::variant<Content, Unsigned, Signed, UnsignedWord, SignedWord, IndirectArray, ArrayS, Array>;

// The inline bytes, value-store part and total length of an array value.
struct ArrayView {
  std::span<const std::uint8_t> inline_bytes;
  const StoredId* id;
  std::uint32_t size;
};
std::optional<ArrayView> as_array(const Value& value);
// Makes the array value of `inline_bytes` with the store part at `position`.
Value make_array(std::span<const std::uint8_t> inline_bytes, std::uint64_t position, std::uint32_t size);
Value from_word(const bases::types::Word<std::uint64_t>& word);
Value from_word(const bases::types::Word<std::int64_t>& word);

// An unsigned or signed value, a word evaluated now.
inline std::optional<std::uint64_t> as_unsigned(const Value& value) {
  if (const auto* u = std::get_if<Unsigned>(&value)) return u->value;
  if (const auto* w = std::get_if<UnsignedWord>(&value)) return (*w->fn)();
  return std::nullopt;
}
inline std::optional<std::int64_t> as_signed(const Value& value) {
  if (const auto* s = std::get_if<Signed>(&value)) return s->value;
  if (const auto* w = std::get_if<SignedWord>(&value)) return (*w->fn)();
  return std::nullopt;
}
StoredId* stored_id(Value& value);

// Integers of one signedness by number, indirect arrays by id, arrays by inline bytes (unsigned,
// a proper prefix first), then id, then length; any other pairing has no order. Ids must be resolved.
std::partial_ordering partial_cmp(const Value& a, const Value& b);

}  // namespace velmor::creator::directory_pack::value
