// The one description of a fixed on-disk record: for each field its member, its on-disk codec and
// its offset, and the record's size. The writer (write.hpp) and the reader (read.hpp) are both
// derived from it; the bytes between fields are zeros when written and skipped when read.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace velmor::bases::record {

// A field kept in `member`, `Codec::width` bytes at `offset`.
template <class Codec, class Record, class Member>
struct Field {
  using codec = Codec;
  std::size_t offset;
  Member Record::*member;
};

// Bytes the format fixes (a magic): written as they stand; the reader's own check step reads them.
template <class Codec, class Value>
struct Constant {
  using codec = Codec;
  std::size_t offset;
  Value value;
};

template <std::size_t Size, class... Fields>
struct Layout {
  static constexpr std::size_t size = Size;
  std::tuple<Fields...> fields;
};

// The fields in increasing offset order, none reaching into the next or past `Size`.
template <std::size_t Size, class... Fields>
consteval Layout<Size, Fields...> layout(std::tuple<Fields...> fields) {
  std::size_t end = 0;
  bool fits = true;
  const auto next = [&](const auto& f) {
    fits = fits && f.offset >= end;
    end = f.offset + std::remove_cvref_t<decltype(f)>::codec::width;
  };
  std::apply([&](const auto&... f) { (next(f), ...); }, fields);
  if (!fits || end > Size) throw "record fields overlap or run past the record";
  return Layout<Size, Fields...>{fields};
}

// Makes the fields of one codec (see codecs.hpp for the table's names of them).
template <class Codec>
struct FieldOf {
  template <class Record, class Member>
  constexpr Field<Codec, Record, Member> operator()(std::size_t offset, Member Record::*member) const {
    return {offset, member};
  }
};

template <class Codec, class Value>
constexpr Constant<Codec, Value> constant(std::size_t offset, Value value) {
  return {offset, value};
}

// A record type that carries its description as `R::layout`.
template <class R>
concept Described = requires {
  R::layout.fields;
};

// Where the field of `member` lies in its record and how wide it is.
struct Place {
  std::size_t offset;
  std::size_t width;
};
template <Described R, class M>
consteval Place place_of(M R::*member) {
  Place found{0, 0};
  bool matched = false;
  const auto match = [&](const auto& f) {
    if constexpr (requires { f.member; }) {
      if constexpr (std::is_same_v<decltype(f.member), M R::*>) {
        if (f.member != member) return;
        found = {f.offset, std::remove_cvref_t<decltype(f)>::codec::width};
        matched = true;
      }
    }
  };
  std::apply([&](const auto&... f) { (match(f), ...); }, R::layout.fields);
  if (!matched) throw "not a field of the record";
  return found;
}
template <Described R, class M>
consteval std::size_t offset_of(M R::*member) {
  return place_of(member).offset;
}
// The first byte after the field.
template <Described R, class M>
consteval std::size_t end_of(M R::*member) {
  return place_of(member).offset + place_of(member).width;
}

}  // namespace velmor::bases::record
