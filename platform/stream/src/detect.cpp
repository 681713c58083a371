#include "platform/stream/detect.hpp"

#include <algorithm>
#include <array>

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

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t, detect_size> head, const std::array<std::uint8_t, N>& magic) {
  return std::equal(magic.begin(), magic.end(), head.begin());
}

// 0x184D2A50 to 0x184D2A5F, little-endian: a frame that decoders skip (zstd writes one for metadata).
bool is_skippable_frame(std::span<const std::uint8_t, detect_size> head) {
  return (head[0] & 0xF0) == 0x50 && head[1] == 0x2A && head[2] == 0x4D && head[3] == 0x18;
}

// The .lzma header has no magic: its properties byte, then a 32-bit dictionary size that the encoder
// rounds to 2^n or 2^n + 2^(n-1). Checking both keeps a plain tar named "]" plain.
bool is_lzma_alone(std::span<const std::uint8_t, detect_size> head) {
  if (head[0] != lzma_default_properties) return false;
  const std::uint32_t dict = head[1] | (head[2] << 8) | (head[3] << 16) | (static_cast<std::uint32_t>(head[4]) << 24);
  if (dict == 0xFFFFFFFF) return true;
  if (dict < 4096) return false;
  const std::uint32_t top = std::uint32_t{1} << (31 - __builtin_clz(dict));
  return dict == top || dict == top + (top >> 1);
}

}  // namespace

Compression detect(std::span<const std::uint8_t, detect_size> head) {
  if (starts_with(head, gzip_magic)) return Compression::Gzip;
  // The block-size digit keeps a plain tar whose first name starts with "BZh" plain.
  if (starts_with(head, bzip2_magic) && head[3] >= '1' && head[3] <= '9') return Compression::Bzip2;
  if (starts_with(head, xz_magic)) return Compression::Xz;
  if (starts_with(head, zstd_magic) || is_skippable_frame(head)) return Compression::Zstd;
  if (starts_with(head, lz4_magic) || starts_with(head, lz4_legacy_magic)) return Compression::Lz4;
  if (starts_with(head, lzip_magic)) return Compression::Lzip;
  if (starts_with(head, lzop_magic)) return Compression::Lzop;
  if (starts_with(head, compress_magic)) return Compression::Compress;
  if (is_lzma_alone(head)) return Compression::Lzma;
  return Compression::Plain;
}

std::string_view compression_name(Compression compression) {
  switch (compression) {
    case Compression::Plain:
      return "plain";
    case Compression::Gzip:
      return "gzip";
    case Compression::Bzip2:
      return "bzip2";
    case Compression::Xz:
      return "xz";
    case Compression::Zstd:
      return "zstd";
    case Compression::Lz4:
      return "lz4";
    case Compression::Lzip:
      return "lzip";
    case Compression::Lzma:
      return "lzma";
    case Compression::Lzop:
      return "lzop";
    case Compression::Compress:
      return "compress";
  }
  return "plain";
}

std::optional<velmor::bases::codec::Codec> decoder_codec(Compression compression) {
  using velmor::bases::codec::Codec;
  switch (compression) {
    case Compression::Plain:
      return std::nullopt;
    case Compression::Gzip:
      return Codec::Gzip;
    case Compression::Bzip2:
      return Codec::Bzip2;
    // Multi-block files (as threaded compressors write them) decode on all cores.
    case Compression::Xz:
      return Codec::XzMt;
    case Compression::Zstd:
      return Codec::Zstd;
    case Compression::Lz4:
    case Compression::Lzip:
    case Compression::Lzma:
    case Compression::Lzop:
    case Compression::Compress:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform::stream
