// The on-disk byte that names a cluster's compression (the first byte of its tail).
#pragma once

#include <cstdint>

namespace velmor::common {

enum class CompressionType : std::uint8_t { None = 0, Lz4 = 1, Lzma = 2, Zstd = 3 };

}  // namespace velmor::common
