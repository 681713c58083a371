// The compression setting of a content pack: the cluster compression and its level.
#pragma once

#include <cstdint>
#include <string>

#include "velmor/common/compression_type.hpp"

namespace velmor::creator {

struct Compression {
  common::CompressionType kind = common::CompressionType::None;
  // Lz4 0..15, Lzma 0..9, Zstd -22..22; unused for None.
  std::int32_t level = 0;

  static Compression none() { return {common::CompressionType::None, 0}; }
  static Compression lz4(std::int32_t level = 3) { return {common::CompressionType::Lz4, level}; }
  static Compression lzma(std::int32_t level = 9) { return {common::CompressionType::Lzma, level}; }
  static Compression zstd(std::int32_t level = 5) { return {common::CompressionType::Zstd, level}; }
  bool operator==(const Compression&) const = default;
};

}  // namespace velmor::creator
