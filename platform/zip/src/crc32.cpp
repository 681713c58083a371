/*
 * Runs a CRC-32 through zlib; passing the previous result back in continues it.
 */
#include "platform/zip/crc32.hpp"

#include <zlib.h>

namespace platform::zip {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(::crc32_z(crc, bytes.data(), bytes.size()));
}

}  // namespace platform::zip
