// What an entry keeps for one property: the given value, or an array split between inline bytes
// and the property's value store.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "velmor/common/value.hpp"

namespace velmor::creator::directory_pack::value {

using common::value::Content;
using common::value::Signed;
using common::value::SignedWord;
using common::value::Unsigned;
using common::value::UnsignedWord;

// Names a value of the property's store: its position until the store is finalised and the
// entry store resolves it, its final id from then on. The store is the property's own.
class StoredId {
 public:
  StoredId() = default;
  explicit StoredId(std::uint64_t position) : value_(position) {}
  bool resolved() const { return resolved_; }
  std::uint64_t position() const { return value_; }
  // The final id; reading it before resolution is an internal failure.
  std::uint64_t id() const;
  void resolve(std::uint64_t id) {
    value_ = id;
    resolved_ = true;
  }

 private:
  std::uint64_t value_ = 0;
  bool resolved_ = false;
};

// A byte string held whole in the value store.
struct IndirectArray {
  StoredId id;
};

// An array with at most two inline bytes, held in place.
struct ArrayS {
  static constexpr std::size_t max_inline = 2;
  StoredId id;
  std::uint32_t size = 0;  // total length
  std::uint8_t inline_len = 0;
  std::uint8_t bytes[max_inline] = {};
  std::span<const std::uint8_t> inline_bytes() const { return {bytes, inline_len}; }
};

// An array with three inline bytes or more, in a buffer of its own.
struct Array {
  StoredId id;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t size = 0;
  std::uint8_t inline_len = 0;
  std::span<const std::uint8_t> inline_bytes() const { return {bytes.get(), inline_len}; }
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

// An unsigned or signed value, a word evaluated now.
std::optional<std::uint64_t> as_unsigned(const Value& value);
std::optional<std::int64_t> as_signed(const Value& value);
StoredId* stored_id(Value& value);

// Integers of one signedness by number, indirect arrays by id, arrays by inline bytes (unsigned,
// a proper prefix first), then id, then length; any other pairing has no order. Ids must be resolved.
std::partial_ordering partial_cmp(const Value& a, const Value& b);

}  // namespace velmor::creator::directory_pack::value
