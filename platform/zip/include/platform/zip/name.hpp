// Entry names as text, so that every name decodes: the Unicode Path extra field when it belongs to
// the name, else UTF-8 when the entry says so (invalid sequences become U+FFFD) or when the bytes
// are valid UTF-8 anyway, else code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/zip/central_header.hpp"

namespace platform::zip {

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_cp437(std::span<const std::uint8_t> bytes);

// The name of a central directory header. The Unicode Path field counts only when its CRC-32 is
// that of the header's name: a tool that renamed the entry without updating the field is not trusted.
std::string decode_entry_name(const CentralHeader& header);

}  // namespace platform::zip
