// The cluster encoders: what they write is read back by the reader's decoders, and their state is
// sized for the cluster they compress, whatever the level.
#include <gtest/gtest.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstdint>
#include <vector>

#include "test_support/cluster_encoder.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace {

using velmor::bases::codec::Codec;
using velmor::creator::Compression;
using velmor::creator::content_pack::clusterwriter::make_encoder;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t mib = 1u << 20;

// Text-like bytes with long-range repeats, so that every encoder has matches to find.
Bytes sample(std::size_t size) {
  Bytes out(size);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = i >= 70000 && (x >> 20) % 3 == 0 ? out[i - 70000] : static_cast<std::uint8_t>('a' + (x >> 24) % 26);
  }
  return out;
}

Bytes decode(Codec codec, const Bytes& compressed, std::size_t expected) {
  auto decoder = velmor::bases::codec::make_decoder(codec);
  Bytes out(expected + 1);
  std::size_t in = 0, produced = 0;
  for (;;) {
    const auto step = decoder->decode(std::span(compressed).subspan(in), std::span(out).subspan(produced), true);
    in += step.consumed;
    produced += step.produced;
    if (step.ended) break;
    if (step.consumed == 0 && step.produced == 0) ADD_FAILURE() << "stalled";
    if (step.consumed == 0 && step.produced == 0) break;
  }
  out.resize(produced);
  return out;
}

struct Case {
  Compression compression;
  Codec codec;
  std::uint64_t memory_limit;  // for clusters of 2 MiB or less
};

TEST(ClusterEncoder, SizedForTheClusterAndReadBackByTheReader) {
  const Case cases[] = {
      {Compression::zstd(22), Codec::Zstd, 100 * mib},    {Compression::zstd(19), Codec::Zstd, 100 * mib},
      {Compression::zstd(3), Codec::Zstd, 20 * mib},      {Compression::lzma(9), Codec::LzmaAlone, 60 * mib},
      {Compression::lzma(6), Codec::LzmaAlone, 60 * mib}, {Compression::lz4(1), Codec::Lz4, 20 * mib},
  };
  for (const Case& c : cases) {
    auto encoder = make_encoder(c.compression);
    // One cluster after the other through the same encoder, as a compressor thread does.
    for (const std::size_t size : {std::size_t{2 * mib + 1}, std::size_t{0}, std::size_t{300 * 1024}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.codec)) + " level " + std::to_string(c.compression.level) +
                   " size " + std::to_string(size));
      const Bytes input = sample(size);
      Bytes out;
      encoder->begin(out, size);
      encoder->update(input, out);
      encoder->finish(out);
      EXPECT_LE(encoder->memory_in_use(), c.memory_limit);
      EXPECT_EQ(decode(c.codec, out, size), input);

      if (c.codec == Codec::Zstd) {
        ZSTD_frameHeader header{};
        ASSERT_EQ(ZSTD_getFrameHeader(&header, out.data(), out.size()), 0u);
        EXPECT_EQ(header.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
        EXPECT_LE(header.windowSize, std::max<std::uint64_t>(2 * size, 1024));
        EXPECT_LE(header.windowSize, 8 * mib);
      }
      if (c.codec == Codec::LzmaAlone) {
        // The header's dictionary size: the smallest 2^n or 2^n + 2^(n-1) that holds the cluster.
        const std::uint32_t dict = out[1] | out[2] << 8 | out[3] << 16 | static_cast<std::uint32_t>(out[4]) << 24;
        const std::uint32_t expected = size == 0 ? 4096 : size == 300 * 1024 ? 384 * 1024 : 3 * mib;
        EXPECT_EQ(dict, expected);
      }
    }
  }
}

}  // namespace
