// Between the members of a gzip or bzip2 file: zero bytes are tape padding, anything else starts a member.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::bases::codec::detail {

inline std::size_t zero_padding(std::span<const std::uint8_t> input) {
  return static_cast<std::size_t>(std::find_if(input.begin(), input.end(), [](std::uint8_t b) { return b != 0; }) -
                                  input.begin());
}

}  // namespace velmor::bases::codec::detail
