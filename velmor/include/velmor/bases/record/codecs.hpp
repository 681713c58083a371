// How each kind of field is written and read. A codec has a fixed `width` and two overloads,
// `write(Serializer&, const T&)` returning the bytes it wrote and `read(Parser&, T&)`.
#pragma once

#include <array>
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

// A little-endian unsigned integer of W bytes, held in an integer or a typed number of any width.
// Enums take `Code`, which refuses unknown values.
template <std::size_t W>
struct Le {
  static constexpr std::size_t width = W;
  static constexpr types::ByteSize byte_size = static_cast<types::ByteSize>(W);

  template <class T>
  static std::size_t write(Serializer& ser, const T& value) {
    if constexpr (std::is_integral_v<T>) {
      return ser.write_usized(static_cast<std::uint64_t>(value), byte_size);
    } else {
      return ser.write_usized(static_cast<std::uint64_t>(value.value), byte_size);
    }
  }
  template <class T>
  static void read(Parser& parser, T& out) {
    const std::uint64_t value = parser.read_usized(byte_size);
    if constexpr (std::is_integral_v<T>) {
      out = static_cast<T>(value);
    } else {
      out = T(static_cast<typename T::value_type>(value));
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

// The table's entries, one per field kind.
template <class R, class M>
constexpr auto u8(std::size_t offset, M R::*member) {
  return field<codec::Le<1>>(offset, member);
}
template <class R, class M>
constexpr auto u16(std::size_t offset, M R::*member) {
  return field<codec::Le<2>>(offset, member);
}
template <class R, class M>
constexpr auto u32(std::size_t offset, M R::*member) {
  return field<codec::Le<4>>(offset, member);
}
template <class R, class M>
constexpr auto u64(std::size_t offset, M R::*member) {
  return field<codec::Le<8>>(offset, member);
}
template <class R, class M>
constexpr auto code(std::size_t offset, M R::*member) {
  return field<codec::Code>(offset, member);
}
template <class R, std::size_t N>
constexpr auto bytes(std::size_t offset, std::array<std::uint8_t, N> R::*member) {
  return field<codec::Bytes<N>>(offset, member);
}
template <class R>
constexpr auto sized_offset(std::size_t offset, types::SizedOffset R::*member) {
  return field<codec::SizedOffset>(offset, member);
}
template <std::size_t Max, class R>
constexpr auto padded_string(std::size_t offset, std::string R::*member) {
  return field<codec::PaddedString<Max>>(offset, member);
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
