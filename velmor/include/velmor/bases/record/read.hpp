// Decoding a described record: its fields in order, the bytes between them and after the last one
// skipped. The parser holds a checked block of exactly the record's size, or a span whose bounds
// the caller has checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "velmor/bases/io/source.hpp"
#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/layout.hpp"

namespace velmor::bases::record {

// `consumed`: the record's first bytes, already read by the caller's own check (a magic).
// Constants are left to that check.
template <Described R>
R read(Parser& parser, std::size_t consumed = 0) {
  R out;
  const std::size_t begin = parser.offset();
  const auto at = [&] { return consumed + (parser.offset() - begin); };
  const auto take = [&](const auto& f) {
    if constexpr (requires { f.member; }) {
      using Codec = typename std::remove_cvref_t<decltype(f)>::codec;
      parser.skip(f.offset - at());
      Codec::read(parser, out.*(f.member));
    }
  };
  std::apply([&](const auto&... f) { (take(f), ...); }, R::layout.fields);
  parser.skip(R::layout.size - at());
  return out;
}

// R from the start of `bytes`, a span whose bounds the caller has checked; `offset` places them
// in their file for error positions.
template <Described R>
R read(std::span<const std::uint8_t> bytes, types::Offset offset = 0) {
  parse::SliceParser parser(io::Slice::view(bytes), offset);
  return read<R>(parser);
}

// What parse::parse reads through its layout: every described record, unless it has a Parsable or
// a parse of its own (a type that extends a described head with more fields).
template <class R>
concept ReadByLayout = Described<R> && !requires(Parser & parser) {
  R::parse(parser);
};

}  // namespace velmor::bases::record

namespace velmor::bases::parse {

template <record::ReadByLayout R>
struct Parsable<R> {
  static R parse(Parser& parser) { return record::read<R>(parser); }
};

}  // namespace velmor::bases::parse
