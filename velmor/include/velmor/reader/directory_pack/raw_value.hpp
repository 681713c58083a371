// The value an array property yields: up to 31 bytes inline in the record, the rest in a value
// store, fetched only when the array is resolved or compared past its inline bytes.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/reader/directory_pack/value_store.hpp"

namespace velmor::reader::directory_pack::raw_value {

using bases::types::Size;

class BaseArray {
 public:
  static constexpr std::size_t capacity = 31;

  BaseArray() = default;
  // At most `capacity` bytes.
  explicit BaseArray(std::span<const std::uint8_t> bytes);
  static BaseArray parse(std::size_t size, bases::parse::Parser& parser);

  std::span<const std::uint8_t> bytes() const { return std::span(data_).first(size_); }

 private:
  std::array<std::uint8_t, capacity> data_{};
  std::uint8_t size_ = 0;
};

struct Deported {
  std::shared_ptr<const value_store::ValueStore> store;
  std::uint64_t value_id = 0;
};

class Array {
 public:
  // `base` holds the record's fixed_array_len inline bytes; only the first
  // min(size, fixed_array_len) of them count when the size is known.
  Array(std::optional<Size> size, const BaseArray& base, std::uint8_t fixed_array_len,
        std::optional<Deported> deported);

  std::optional<Size> size() const { return size_; }
  std::span<const std::uint8_t> base() const { return base_.bytes().first(base_len_); }

  // Appends the whole array.
  void resolve_to_vec(std::vector<std::uint8_t>& out) const;
  std::vector<std::uint8_t> to_vec() const;
  // Byte-wise unsigned order, a proper prefix first; the deported bytes are fetched only when
  // the inline ones tie.
  std::strong_ordering partial_cmp(std::span<const std::uint8_t> other) const;

 private:
  bool needs_deported() const;
  std::span<const std::uint8_t> deported_bytes() const;

  std::optional<Size> size_;
  BaseArray base_;
  std::uint8_t base_len_ = 0;
  std::optional<Deported> deported_;
};

}  // namespace velmor::reader::directory_pack::raw_value
