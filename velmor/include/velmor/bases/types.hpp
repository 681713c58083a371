// The small value types of the container format: sizes, offsets, tail pointers,
// byte widths, typed indexes and counts, and values that are known late.
#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::bases::types {

using Size = std::uint64_t;
using Offset = std::uint64_t;
using Bytes = std::vector<std::uint8_t>;

// "Offset : 42", the form error messages use.
std::string display_offset(Offset offset);
// "Offset(42)", the form debug texts use.
std::string debug_offset(Offset offset);
std::string display_size(Size size);

// Where a tail record starts and how long it is (without its CRC).
// On disk: offset << 16 | size, so size <= 65535 and offset < 2^48.
struct SizedOffset {
  static constexpr Size max_size = 0xFFFF;
  static constexpr Offset max_offset = (Offset{1} << 48) - 1;

  Size size = 0;
  Offset offset = 0;

  // Refuses, with a container error, a value that does not fit its field.
  std::uint64_t to_u64() const;
  static SizedOffset from_u64(std::uint64_t value);
  bool operator==(const SizedOffset&) const = default;
};

// A width of 1 to 8 bytes.
enum class ByteSize : std::uint8_t { U1 = 1, U2, U3, U4, U5, U6, U7, U8 };

// Refuses any width outside 1..8 with "Not a valid size of ByteSize".
ByteSize byte_size_from(unsigned width);
inline unsigned byte_count(ByteSize size) { return static_cast<unsigned>(size); }
// The smallest width that holds the value; 0 needs 1 byte.
ByteSize needed_bytes(std::uint64_t value);

// Bytes a kind header reserves for the application.
inline constexpr std::size_t free_data_size = 24;
using FreeData = std::array<std::uint8_t, free_data_size>;

// Typed numbers: a thin wrapper so an entry index cannot be passed as a cluster index.
template <class T>
struct TypedNumber {
  using value_type = T;
  T value = 0;

  constexpr TypedNumber() = default;
  constexpr explicit TypedNumber(T v) : value(v) {}
  constexpr auto operator<=>(const TypedNumber&) const = default;
};

template <class T, class Tag>
struct Count;

template <class T, class Tag>
struct Idx : TypedNumber<T> {
  using TypedNumber<T>::TypedNumber;
  using TypedNumber<T>::value;
  constexpr auto operator<=>(const Idx&) const = default;
  constexpr Idx operator+(Idx other) const { return Idx(static_cast<T>(value + other.value)); }
  constexpr Idx operator+(Count<T, Tag> count) const;
  constexpr Idx& operator+=(Count<T, Tag> count);
  constexpr Idx& operator+=(Idx other) {
    value = static_cast<T>(value + other.value);
    return *this;
  }
};

template <class T, class Tag>
struct Count : TypedNumber<T> {
  using TypedNumber<T>::TypedNumber;
  using TypedNumber<T>::value;
  constexpr auto operator<=>(const Count&) const = default;
  constexpr Count operator+(T n) const { return Count(static_cast<T>(value + n)); }
  constexpr Count& operator+=(T n) {
    value = static_cast<T>(value + n);
    return *this;
  }
  constexpr Count operator/(T n) const { return Count(static_cast<T>(value / n)); }
};

template <class T, class Tag>
constexpr Idx<T, Tag> Idx<T, Tag>::operator+(Count<T, Tag> count) const {
  return Idx(static_cast<T>(value + count.value));
}
template <class T, class Tag>
constexpr Idx<T, Tag>& Idx<T, Tag>::operator+=(Count<T, Tag> count) {
  value = static_cast<T>(value + count.value);
  return *this;
}

template <class T, class Tag>
struct Id : TypedNumber<T> {
  using TypedNumber<T>::TypedNumber;
  constexpr auto operator<=>(const Id&) const = default;
};

struct EntryTag {};
struct ContentTag {};
struct ClusterTag {};
struct IndexTag {};
struct EntryStoreTag {};
struct ValueStoreTag {};
struct VariantTag {};
struct BlobTag {};
struct PackTag {};
struct ValueTag {};
struct PropertyTag {};

using EntryIdx = Idx<std::uint32_t, EntryTag>;
using EntryCount = Count<std::uint32_t, EntryTag>;
using ContentIdx = Idx<std::uint32_t, ContentTag>;
using ContentCount = Count<std::uint32_t, ContentTag>;
using ClusterIdx = Idx<std::uint32_t, ClusterTag>;
using ClusterCount = Count<std::uint32_t, ClusterTag>;
using IndexIdx = Idx<std::uint32_t, IndexTag>;
using IndexCount = Count<std::uint32_t, IndexTag>;
using EntryStoreIdx = Idx<std::uint32_t, EntryStoreTag>;
using EntryStoreCount = Count<std::uint32_t, EntryStoreTag>;
using ValueStoreIdx = Idx<std::uint8_t, ValueStoreTag>;
using ValueStoreCount = Count<std::uint8_t, ValueStoreTag>;
using VariantIdx = Idx<std::uint8_t, VariantTag>;
using VariantCount = Count<std::uint8_t, VariantTag>;
using BlobIdx = Idx<std::uint16_t, BlobTag>;
using BlobCount = Count<std::uint16_t, BlobTag>;
using PackId = Id<std::uint16_t, PackTag>;
using ValueIdx = Idx<std::uint64_t, ValueTag>;
using ValueCount = Count<std::uint64_t, ValueTag>;
using PropertyIdx = Idx<std::uint8_t, PropertyTag>;
using PropertyCount = Count<std::uint8_t, PropertyTag>;

// A content inside a container: which content pack, which content of it.
struct ContentAddress {
  PackId pack_id;
  ContentIdx content_id;
  auto operator<=>(const ContentAddress&) const = default;
};

[[noreturn]] void late_read_empty();

// A cell that receives its value once, after its holder is made.
template <class T>
class Late {
 public:
  Late() = default;
  void set(T value) { value_ = std::move(value); }
  bool is_set() const { return value_.has_value(); }
  const T& get() const {
    if (!value_) late_read_empty();
    return *value_;
  }

 private:
  std::optional<T> value_;
};

// A shared handle to a function that yields the current value each time it is read.
// Values that depend on the final order of entries are Words.
template <class T>
class Word {
 public:
  Word(T constant)  // NOLINT: a plain value converts into a constant Word.
      : constant_(std::move(constant)) {}
  explicit Word(std::function<T()> compute)
      : compute_(std::make_shared<const std::function<T()>>(std::move(compute))) {}

  T get() const { return compute_ ? (*compute_)() : constant_; }
  // The function behind a computed Word, empty for a constant one: lets a holder keep a Word in
  // less room than the Word itself.
  const std::shared_ptr<const std::function<T()>>& function() const { return compute_; }

 private:
  T constant_{};
  std::shared_ptr<const std::function<T()>> compute_;
};

// A shared 32-bit cell holding an index, read and written atomically with no ordering.
using SyncCell = std::atomic<std::uint32_t>;

template <class I>
struct SyncType {
  static I to_self(const SyncCell& cell) { return I(cell.load(std::memory_order_relaxed)); }
  static void set(SyncCell& cell, I index) { cell.store(index.value, std::memory_order_relaxed); }
};

}  // namespace velmor::bases::types
