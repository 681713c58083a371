#include "platform/stream/detect.hpp"

#include <algorithm>
#include <array>

namespace platform::stream {
namespace {

constexpr std::array<std::uint8_t, 2> gzip_magic{0x1F, 0x8B};
constexpr std::array<std::uint8_t, 3> bzip2_magic{'B', 'Z', 'h'};
constexpr std::array<std::uint8_t, 5> xz_magic{0xFD, 0x37, 0x7A, 0x58, 0x5A};
constexpr std::array<std::uint8_t, 4> zstd_magic{0x28, 0xB5, 0x2F, 0xFD};

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t, detect_size> head, const std::array<std::uint8_t, N>& magic) {
  return std::equal(magic.begin(), magic.end(), head.begin());
}

}  // namespace

Compression detect(std::span<const std::uint8_t, detect_size> head) {
  if (starts_with(head, gzip_magic)) return Compression::Gzip;
  // The block-size digit keeps a plain tar whose first name starts with "BZh" plain.
  if (starts_with(head, bzip2_magic) && head[3] >= '1' && head[3] <= '9') return Compression::Bzip2;
  if (starts_with(head, xz_magic)) return Compression::Xz;
  if (starts_with(head, zstd_magic)) return Compression::Zstd;
  return Compression::Plain;
}

std::string_view compression_name(Compression compression) {
  switch (compression) {
    case Compression::Plain: return "plain";
    case Compression::Gzip: return "gzip";
    case Compression::Bzip2: return "bzip2";
    case Compression::Xz: return "xz";
    case Compression::Zstd: return "zstd";
  }
  return "plain";
}

std::optional<velmor::bases::codec::Codec> decoder_codec(Compression compression) {
  using velmor::bases::codec::Codec;
  switch (compression) {
    case Compression::Plain: return std::nullopt;
    case Compression::Gzip: return Codec::Gzip;
    case Compression::Bzip2: return Codec::Bzip2;
    // Multi-block files (as threaded compressors write them) decode on all cores.
    case Compression::Xz: return Codec::XzMt;
    case Compression::Zstd: return Codec::Zstd;
  }
  return std::nullopt;
}

}  // namespace platform::stream
