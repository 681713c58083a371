#include "velmor/creator/directory_pack/value.hpp"

#include <algorithm>
#include <cstring>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::creator::directory_pack::value {

std::uint64_t StoredId::id() const {
  if (!resolved_) bases::internal_failure("We can get only on finalized store.");
  return value_;
}

std::optional<ArrayView> as_array(const Value& value) {
  if (const auto* s = std::get_if<ArrayS>(&value)) return ArrayView{s->inline_bytes(), &s->id, s->size};
  if (const auto* a = std::get_if<Array>(&value)) return ArrayView{a->inline_bytes(), &a->id, a->size};
  return std::nullopt;
}

Value make_array(std::span<const std::uint8_t> inline_bytes, std::uint64_t position, std::uint32_t size) {
  const auto len = static_cast<std::uint8_t>(inline_bytes.size());
  if (inline_bytes.size() <= ArrayS::max_inline) {
    ArrayS s{StoredId(position), size, len, {}};
    std::copy(inline_bytes.begin(), inline_bytes.end(), s.bytes);
    return s;
  }
  Array a{StoredId(position), std::make_unique<std::uint8_t[]>(inline_bytes.size()), size, len};
  std::copy(inline_bytes.begin(), inline_bytes.end(), a.bytes.get());
  return a;
}

std::optional<std::uint64_t> as_unsigned(const Value& value) {
  if (const auto* u = std::get_if<Unsigned>(&value)) return u->value;
  if (const auto* w = std::get_if<UnsignedWord>(&value)) return w->word.get();
  return std::nullopt;
}

std::optional<std::int64_t> as_signed(const Value& value) {
  if (const auto* s = std::get_if<Signed>(&value)) return s->value;
  if (const auto* w = std::get_if<SignedWord>(&value)) return w->word.get();
  return std::nullopt;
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
