// The CRC-32 of zip entries (the common one, reflected, polynomial 0xEDB88320), for readers that
// check entry bytes outside the entry reader.
#pragma once

#include <cstdint>
#include <span>

namespace platform::zip {

// The CRC-32 of the bytes seen so far followed by `bytes`; 0 before any byte.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace platform::zip
