#include "platform/stream/detect.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace platform::stream {
namespace {

constexpr std::array<std::uint8_t, 2> gzip_magic{0x1F, 0x8B};
constexpr std::array<std::uint8_t, 3> bzip2_magic{'B', 'Z', 'h'};
constexpr std::array<std::uint8_t, 5> xz_magic{0xFD, 0x37, 0x7A, 0x58, 0x5A};
constexpr std::array<std::uint8_t, 4> zstd_magic{0x28, 0xB5, 0x2F, 0xFD};
constexpr std::array<std::uint8_t, 4> lz4_magic{0x04, 0x22, 0x4D, 0x18};
constexpr std::array<std::uint8_t, 4> lz4_legacy_magic{0x02, 0x21, 0x4C, 0x18};
constexpr std::array<std::uint8_t, 4> lzip_magic{'L', 'Z', 'I', 'P'};
constexpr std::array<std::uint8_t, 5> lzop_magic{0x89, 'L', 'Z', 'O', 0x00};
constexpr std::array<std::uint8_t, 2> compress_magic{0x1F, 0x9D};
constexpr std::uint8_t lzma_default_properties = 0x5D;

using Head = std::span<const std::uint8_t, detect_size>;

template <const auto& magic>
bool starts_with(Head head) {
  return std::equal(magic.begin(), magic.end(), head.begin());
}

// The block-size digit keeps a plain tar whose first name starts with "BZh" plain.
bool is_bzip2(Head head) { return starts_with<bzip2_magic>(head) && head[3] >= '1' && head[3] <= '9'; }

// 0x184D2A50 to 0x184D2A5F, little-endian: a frame that decoders skip (zstd writes one for metadata).
bool is_skippable_frame(Head head) {
  return (head[0] & 0xF0) == 0x50 && head[1] == 0x2A && head[2] == 0x4D && head[3] == 0x18;
}

bool is_zstd(Head head) { return starts_with<zstd_magic>(head) || is_skippable_frame(head); }

bool is_lz4(Head head) { return starts_with<lz4_magic>(head) || starts_with<lz4_legacy_magic>(head); }

// The .lzma header has no magic: its properties byte, then a 32-bit dictionary size that the encoder
// rounds to 2^n or 2^n + 2^(n-1). Checking both keeps a plain tar named "]" plain.
bool is_lzma_alone(Head head) {
  if (head[0] != lzma_default_properties) return false;
  const std::uint32_t dict = head[1] | (head[2] << 8) | (head[3] << 16) | (static_cast<std::uint32_t>(head[4]) << 24);
  if (dict == 0xFFFFFFFF) return true;
  if (dict < 4096) return false;
  const std::uint32_t top = std::uint32_t{1} << (31 - __builtin_clz(dict));
  return dict == top || dict == top + (top >> 1);
}

using velmor::bases::codec::Codec;

struct Format {
  Compression compression;
  std::string_view name;
  std::optional<Codec> decoder;
  bool (*recognises)(Head head);
};

// In the order they are tried: the .lzma check, without a magic number, comes last.
constexpr Format formats[] = {
    {Compression::Gzip, "gzip", Codec::Gzip, starts_with<gzip_magic>},
    {Compression::Bzip2, "bzip2", Codec::Bzip2, is_bzip2},
    // Multi-block files (as threaded compressors write them) decode on all cores.
    {Compression::Xz, "xz", Codec::XzMt, starts_with<xz_magic>},
    {Compression::Zstd, "zstd", Codec::Zstd, is_zstd},
    {Compression::Lz4, "lz4", std::nullopt, is_lz4},
    {Compression::Lzip, "lzip", std::nullopt, starts_with<lzip_magic>},
    {Compression::Lzop, "lzop", std::nullopt, starts_with<lzop_magic>},
    {Compression::Compress, "compress", std::nullopt, starts_with<compress_magic>},
    {Compression::Lzma, "lzma", std::nullopt, is_lzma_alone},
};

// Plain is no format of the table.
const Format* format_of(Compression compression) {
  const auto* found = std::find_if(std::begin(formats), std::end(formats),
                                   [&](const Format& format) { return format.compression == compression; });
  return found != std::end(formats) ? found : nullptr;
}

}  // namespace

Compression detect(std::span<const std::uint8_t, detect_size> head) {
  for (const Format& format : formats) {
    if (format.recognises(head)) return format.compression;
  }
  return Compression::Plain;
}

std::string_view compression_name(Compression compression) {
  const Format* format = format_of(compression);
  return format ? format->name : "plain";
}

std::optional<velmor::bases::codec::Codec> decoder_codec(Compression compression) {
  const Format* format = format_of(compression);
  return format ? format->decoder : std::nullopt;
}

}  // namespace platform::stream
