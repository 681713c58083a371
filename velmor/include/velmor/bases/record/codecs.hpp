// How each kind of field is written and read. A codec has a fixed `width` and two overloads,
// `write(Serializer&, const T&)` returning the bytes it wrote and `read(Parser&, T&)`.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/record/layout.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::bases::record {

using parse::Parser;
using write::private_::Serializer;

namespace codec {

// A little-endian unsigned integer of W bytes, held in an unsigned integer or a typed number at
// least as wide. Enums take `Code`, which refuses unknown values.
template <std::size_t W>
struct Le {
  static constexpr std::size_t width = W;
  static constexpr types::ByteSize byte_size = static_cast<types::ByteSize>(W);
  static constexpr std::uint64_t max_value = ~std::uint64_t{0} >> (64 - 8 * W);

  template <class T>
  static std::size_t write(Serializer& ser, const T& value) {
    const std::uint64_t raw = number(value);
    assert(raw <= max_value);
    return ser.write_usized(raw, byte_size);
  }
  template <class T>
  static void read(Parser& parser, T& out) {
    const std::uint64_t raw = parser.read_usized(byte_size);
    if constexpr (std::is_integral_v<T>) {
      static_assert(std::is_unsigned_v<T> && sizeof(T) >= W);
      out = static_cast<T>(raw);
    } else {
      static_assert(std::is_unsigned_v<typename T::value_type> && sizeof(typename T::value_type) >= W);
      out = T(static_cast<typename T::value_type>(raw));
    }
  }

 private:
  template <class T>
  static std::uint64_t number(const T& value) {
    if constexpr (std::is_integral_v<T>) {
      return value;
    } else {
      return value.value;
    }
  }
};

// A one-byte code: written as its value, read through the type's own Parsable, which refuses the
// values the format does not know with its own error.
struct Code {
  static constexpr std::size_t width = 1;

  template <class T>
  static std::size_t write(Serializer& ser, T value) {
    static_assert(std::is_enum_v<T> && sizeof(T) == 1);
    return ser.write_u8(static_cast<std::uint8_t>(value));
  }
  template <class T>
  static void read(Parser& parser, T& out) {
    out = parse::parse<T>(parser);
  }
};

// N raw bytes (a uuid, a magic, free data).
template <std::size_t N>
struct Bytes {
  static constexpr std::size_t width = N;

  static std::size_t write(Serializer& ser, const std::array<std::uint8_t, N>& bytes) { return ser.write_data(bytes); }
  static void read(Parser& parser, std::array<std::uint8_t, N>& out) { parser.read_data(out); }
};

// A tail pointer packed in a u64.
struct SizedOffset {
  static constexpr std::size_t width = 8;

  static std::size_t write(Serializer& ser, types::SizedOffset value) {
    return write::private_::serialize_sized_offset(ser, value);
  }
  static void read(Parser& parser, types::SizedOffset& out) { out = parse::parse<types::SizedOffset>(parser); }
};

// A PString in a room of 1 + Max bytes, zero-padded. The text keeps its raw bytes; a length over
// Max runs past the room, into the parser's "Out of slice" at the record's end.
template <std::size_t Max>
struct PaddedString {
  static constexpr std::size_t width = 1 + Max;

  static std::size_t write(Serializer& ser, const std::string& text) {
    return write::private_::serialize_string_padded(ser, text, Max);
  }
  static void read(Parser& parser, std::string& out) {
    const parse::PString text = parse::PString::parse(parser);
    out.assign(text.bytes.begin(), text.bytes.end());
  }
};

}  // namespace codec

// The table's entries, one per field kind: `record::u64(16, &PackLocator::pack_size)`.
inline constexpr FieldOf<codec::Le<1>> u8{};
inline constexpr FieldOf<codec::Le<2>> u16{};
inline constexpr FieldOf<codec::Le<4>> u32{};
inline constexpr FieldOf<codec::Le<8>> u64{};
inline constexpr FieldOf<codec::Code> code{};
inline constexpr FieldOf<codec::SizedOffset> sized_offset{};
template <std::size_t Max>
inline constexpr FieldOf<codec::PaddedString<Max>> padded_string{};
template <class R, std::size_t N>
constexpr auto bytes(std::size_t offset, std::array<std::uint8_t, N> R::*member) {
  return FieldOf<codec::Bytes<N>>{}(offset, member);
}
template <std::size_t N>
constexpr auto magic(std::size_t offset, std::array<std::uint8_t, N> value) {
  return constant<codec::Bytes<N>>(offset, value);
}
constexpr auto signature(std::size_t offset, std::uint32_t value) { return constant<codec::Le<4>>(offset, value); }
// The one-byte code a record always carries (the kind of a tail).
template <class E>
constexpr auto fixed_code(std::size_t offset, E value) {
  return constant<codec::Code>(offset, value);
}

}  // namespace velmor::bases::record
