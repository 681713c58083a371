/*
 * Represents array values whose first bytes are inline and whose rest may sit in a value store.
 * The constructor settles how many inline bytes count; copying and comparing then take the inline
 * part first and ask the store only if something remains.
 */
#include "velmor/reader/directory_pack/raw_value.hpp"

#include <algorithm>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::reader::directory_pack::raw_value {

BaseArray::BaseArray(std::span<const std::uint8_t> bytes) {
  // The test must precede the copy, since data_ has a fixed capacity.
  if (bytes.size() > capacity) bases::internal_failure("BaseArray holds at most 31 bytes");
  std::copy(bytes.begin(), bytes.end(), data_.begin());
  size_ = static_cast<std::uint8_t>(bytes.size());
}

BaseArray BaseArray::parse(std::size_t size, bases::parse::Parser& parser) {
  if (size > capacity) bases::internal_failure("BaseArray holds at most 31 bytes");
  return BaseArray(parser.read_slice(size));
}

Array::Array(std::optional<Size> size, const BaseArray& base, std::uint8_t fixed_array_len,
             std::optional<Deported> deported)
    : size_(size), base_(base), deported_(std::move(deported)) {
  const Size inline_len = std::min<Size>(fixed_array_len, base.bytes().size());
  // Inline bytes beyond the known length are not part of the value: length 2 in a field of 4 keeps
  // 2, and an unknown length keeps 4.
  base_len_ = static_cast<std::uint8_t>(size_ && *size_ < inline_len ? *size_ : inline_len);
}

// With an unknown length, the store has to be asked, as it alone can tell where the value ends.
bool Array::needs_deported() const { return deported_ && (!size_ || *size_ > base_len_); }

// Call only when needs_deported() holds, because deported_ is dereferenced unchecked.
std::span<const std::uint8_t> Array::deported_bytes() const {
  const std::optional<Size> rest = size_ ? std::optional<Size>(*size_ - base_len_) : std::nullopt;
  return deported_->store->get_data(deported_->value_id, rest);
}

void Array::resolve_to_vec(std::vector<std::uint8_t>& out) const {
  const auto b = base();
  out.insert(out.end(), b.begin(), b.end());
  if (!needs_deported()) return;
  const auto rest = deported_bytes();
  out.insert(out.end(), rest.begin(), rest.end());
}

std::vector<std::uint8_t> Array::to_vec() const {
  std::vector<std::uint8_t> out;
  resolve_to_vec(out);
  return out;
}

std::strong_ordering Array::partial_cmp(std::span<const std::uint8_t> other) const {
  std::size_t pos = 0;
  // Since pos carries over between calls, "ab" then "cd" compares as "abcd". Against "abc", the
  // "d" finds other used up and yields greater.
  const auto walk = [&](std::span<const std::uint8_t> part) -> std::optional<std::strong_ordering> {
    for (const std::uint8_t byte : part) {
      if (pos == other.size()) return std::strong_ordering::greater;
      if (byte != other[pos]) return byte < other[pos] ? std::strong_ordering::less : std::strong_ordering::greater;
      ++pos;
    }
    return std::nullopt;
  };
  if (const auto order = walk(base())) return *order;
  if (needs_deported()) {
    if (const auto order = walk(deported_bytes())) return *order;
  }
  return pos == other.size() ? std::strong_ordering::equal : std::strong_ordering::less;
}

}  // namespace velmor::reader::directory_pack::raw_value
