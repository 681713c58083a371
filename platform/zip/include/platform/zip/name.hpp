// Entry names as text: UTF-8 when the entry says so (invalid sequences become U+FFFD), code page
// 437 otherwise, so that every name decodes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform::zip {

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_cp437(std::span<const std::uint8_t> bytes);

}  // namespace platform::zip
