/*
 * Builds, inspects and orders the values of a directory pack. Short inline bytes go into an
 * ArrayS, longer ones into an Array whose heap buffer also carries the size; as_array presents
 * both the same way, so partial_cmp need not tell them apart. make_array wraps a position in a
 * StoredId, and reading it through id() is an internal failure until it has been resolved.
 */
#include "velmor/creator/directory_pack/value.hpp"

#include <algorithm>
#include <cstring>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::creator::directory_pack::value {

std::uint64_t StoredId::id() const {
  if (!resolved()) bases::internal_failure("We can get only on finalized store.");
  return value_;
}

// Rebuilds the size from the first four buffer bytes, lowest byte first, as make_array wrote them:
// 2C 01 00 00 gives 0x12C, which is 300.
std::uint32_t Array::size() const {
  std::uint32_t s = 0;
  for (int i = 0; i < 4; ++i) s |= std::uint32_t{buffer[i]} << (8 * i);
  return s;
}

Value from_word(const bases::types::Word<std::uint64_t>& word) {
  if (word.function()) return UnsignedWord{word.function()};
  return Unsigned{word.get()};
}

Value from_word(const bases::types::Word<std::int64_t>& word) {
  if (word.function()) return SignedWord{word.function()};
  return Signed{word.get()};
}

// The view refers to the id inside value, so it must not outlive value or be kept while value is
// reassigned.
std::optional<ArrayView> as_array(const Value& value) {
  if (const auto* s = std::get_if<ArrayS>(&value)) return ArrayView{s->inline_bytes(), &s->id, s->size};
  if (const auto* a = std::get_if<Array>(&value)) return ArrayView{a->inline_bytes(), &a->id, a->size()};
  return std::nullopt;
}

Value make_array(std::span<const std::uint8_t> inline_bytes, std::uint64_t position, std::uint32_t size) {
  const auto len = static_cast<std::uint8_t>(inline_bytes.size());
  if (inline_bytes.size() <= ArrayS::max_inline) {
    ArrayS s{StoredId(position), size, len, {}};
    std::copy(inline_bytes.begin(), inline_bytes.end(), s.bytes);
    return s;
  }
  // Bytes 0 to 3 hold the full size, byte 4 the inline length, and the inline bytes start at index
  // 5.
  Array a{StoredId(position), std::make_unique<std::uint8_t[]>(5 + inline_bytes.size())};
  for (int i = 0; i < 4; ++i) a.buffer[i] = static_cast<std::uint8_t>(size >> (8 * i));
  a.buffer[4] = len;
  std::copy(inline_bytes.begin(), inline_bytes.end(), a.buffer.get() + 5);
  return a;
}

StoredId* stored_id(Value& value) {
  if (auto* i = std::get_if<IndirectArray>(&value)) return &i->id;
  if (auto* s = std::get_if<ArrayS>(&value)) return &s->id;
  if (auto* a = std::get_if<Array>(&value)) return &a->id;
  return nullptr;
}

namespace {
std::partial_ordering compare_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  return a.size() <=> b.size();
}
}  // namespace

// Values of different families are unordered, including unsigned against signed. Arrays compare by
// inline bytes, then id, then size, so ids are read, and must be resolved, only when the inline
// bytes tie.
std::partial_ordering partial_cmp(const Value& a, const Value& b) {
  if (auto ua = as_unsigned(a)) {
    if (auto ub = as_unsigned(b)) return *ua <=> *ub;
    return std::partial_ordering::unordered;
  }
  if (auto sa = as_signed(a)) {
    if (auto sb = as_signed(b)) return *sa <=> *sb;
    return std::partial_ordering::unordered;
  }
  if (const auto* ia = std::get_if<IndirectArray>(&a)) {
    if (const auto* ib = std::get_if<IndirectArray>(&b)) return ia->id.id() <=> ib->id.id();
    return std::partial_ordering::unordered;
  }
  const auto va = as_array(a);
  const auto vb = as_array(b);
  if (!va || !vb) return std::partial_ordering::unordered;
  if (auto c = compare_bytes(va->inline_bytes, vb->inline_bytes); c != 0) return c;
  if (auto c = va->id->id() <=> vb->id->id(); c != 0) return c;
  return va->size <=> vb->size;
}

}  // namespace velmor::creator::directory_pack::value
static_assert(sizeof(velmor::creator::directory_pack::value::Value) == 24, "stored values stay small");
