// Which compression an input stream carries, told by its first five bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "velmor/bases/codec/decoder.hpp"

namespace platform::stream {

// Plain and the four decoded compressions, then those that are recognised only to be refused.
enum class Compression { Plain, Gzip, Bzip2, Xz, Zstd, Lz4, Lzip, Lzma, Lzop, Compress };

// The number of leading bytes the detector looks at.
inline constexpr std::size_t detect_size = 5;

// Exact magic numbers: gzip 1F 8B; bzip2 "BZh" and a block-size digit 1-9; xz FD 37 7A 58 5A;
// zstd 28 B5 2F FD or a skippable frame 5? 2A 4D 18; lz4 04 22 4D 18 (legacy 02 21 4C 18); lzip "LZIP";
// lzop 89 "LZO" 00; compress 1F 9D; .lzma 5D and a dictionary size of 2^n or 2^n + 2^(n-1), at least
// 4 KiB. Anything else is plain.
Compression detect(std::span<const std::uint8_t, detect_size> head);

std::string_view compression_name(Compression compression);

// The decoder for a compression; none for Plain and for those without one.
std::optional<velmor::bases::codec::Codec> decoder_codec(Compression compression);

}  // namespace platform::stream
