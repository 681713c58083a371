// Marks the packs of a kiv archive: "KIV" and a zero byte, read little-endian.
#pragma once

#include <cstdint>

namespace libkiv::common {

inline constexpr std::uint32_t vendor_id = 0x0056494B;

}  // namespace libkiv::common
