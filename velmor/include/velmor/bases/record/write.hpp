// Serialising a described record: its fields in order, zeros in the gaps and up to its size.
#pragma once

#include <cassert>
#include <cstddef>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/layout.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::bases::record {

template <Described R>
std::size_t write(Serializer& ser, const R& record) {
  std::size_t n = 0;
  const auto put = [&](const auto& f) {
    using Codec = typename std::remove_cvref_t<decltype(f)>::codec;
    assert(n <= f.offset);
    n += ser.write_zeros(f.offset - n);
    std::size_t wrote = 0;
    if constexpr (requires { f.member; }) {
      wrote = Codec::write(ser, record.*(f.member));
    } else {
      wrote = Codec::write(ser, f.value);
    }
    assert(wrote == Codec::width);
    n += wrote;
  };
  std::apply([&](const auto&... f) { (put(f), ...); }, R::layout.fields);
  n += ser.write_zeros(R::layout.size - n);
  assert(n == R::layout.size);
  return n;
}

// A record whose serialisation is its layout.
template <class R>
struct Serializable : write::private_::Serializable {
  std::size_t serialize(Serializer& ser) const override { return record::write(ser, static_cast<const R&>(*this)); }
};

}  // namespace velmor::bases::record
