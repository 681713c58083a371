// Which compression an input stream carries, told by its first five bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "velmor/bases/codec/decoder.hpp"

namespace platform::stream {

enum class Compression { Plain, Gzip, Bzip2, Xz, Zstd };

// The number of leading bytes the detector looks at.
inline constexpr std::size_t detect_size = 5;

// Exact magic numbers: gzip 1F 8B; bzip2 "BZh" and a block-size digit 1-9; xz FD 37 7A 58 5A;
// zstd 28 B5 2F FD; anything else is plain.
Compression detect(std::span<const std::uint8_t, detect_size> head);

std::string_view compression_name(Compression compression);

// The decoder for a compression; none for Plain.
std::optional<velmor::bases::codec::Codec> decoder_codec(Compression compression);

}  // namespace platform::stream
