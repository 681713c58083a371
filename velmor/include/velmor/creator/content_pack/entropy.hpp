// The entropy test that decides whether a content of hint Detect goes to a compressed cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "velmor/creator/input_reader.hpp"

namespace velmor::creator::content_pack {

// Only this much of a content's beginning is looked at, whatever its size.
inline constexpr std::size_t entropy_sample_size = 4096;
// Bits per byte at or below which a content is worth compressing.
inline constexpr float max_compressible_entropy = 6.0f;

// Shannon entropy in bits per byte, computed in single precision; 0 for no bytes.
float entropy(std::span<const std::uint8_t> bytes);

// Reads the sample from the content's current position, then seeks the content back to its start.
bool looks_compressible(InputReader& content);

}  // namespace velmor::creator::content_pack
