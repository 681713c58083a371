// The inflater against zlib's deflate output and against a handcrafted deflate64 stream that uses what
// only deflate64 has: length code 285 with 16 extra bits and distance code 30 beyond 32 KiB.
#include <gtest/gtest.h>

#include <random>

#include "platform/zip/inflater.hpp"
#include "velmor/bases/types/error.hpp"
#include "test_support/zip_fixture.hpp"

namespace {

using platform::zip::Inflater;
using zip_fixture::Bytes;

Bytes inflate_all(const Bytes& stream, Inflater::Variant variant, std::size_t chunk = 4096) {
  Inflater inflater(std::make_unique<velmor::bases::codec::SpanReader>(stream), variant);
  Bytes out;
  Bytes buffer(chunk);
  while (const std::size_t n = inflater.read(buffer)) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  EXPECT_TRUE(inflater.ended());
  return out;
}

Bytes sample(std::size_t size, unsigned seed) {
  // Text-like with long repeats and some noise: every block type and long distances appear.
  std::mt19937 rng(seed);
  Bytes out;
  const std::string words[] = {"alpha ", "beta ", "gamma\n", "delta ", "epsilon "};
  while (out.size() < size) {
    if (rng() % 7 == 0) {
      out.push_back(static_cast<std::uint8_t>(rng()));
    } else {
      const std::string& w = words[rng() % 5];
      out.insert(out.end(), w.begin(), w.end());
    }
  }
  out.resize(size);
  return out;
}

TEST(ZipInflater, DecodesWhatZlibDeflates) {
  struct Case {
    const char* what;
    Bytes data;
    int level;
    int strategy;
    bool uses_length_258 = false;  // code 285, which deflate64 reads otherwise
  };
  const Case cases[] = {
      {"empty", {}, 6, Z_DEFAULT_STRATEGY},
      {"stored blocks", sample(200000, 1), 0, Z_DEFAULT_STRATEGY},
      {"fixed codes", sample(5000, 2), 6, Z_FIXED},
      {"dynamic codes", sample(300000, 3), 9, Z_DEFAULT_STRATEGY},
      {"run-length", Bytes(100000, 'z'), 6, Z_RLE, true},
      {"huffman only", sample(20000, 4), 6, Z_HUFFMAN_ONLY},
  };
  for (const Case& c : cases) {
    const Bytes stream = zip_fixture::raw_deflate(c.data, c.level, c.strategy);
    EXPECT_EQ(inflate_all(stream, Inflater::Variant::Deflate), c.data) << c.what;
    // Deflate64 reads every plain deflate stream the same, short of code 285.
    if (!c.uses_length_258) {
      EXPECT_EQ(inflate_all(stream, Inflater::Variant::Deflate64, 7), c.data) << c.what;
    }
  }
}

// Writes a deflate stream bit by bit, least significant bit first; Huffman codes go most significant
// bit first.
struct BitWriter {
  Bytes out;
  unsigned used = 0;
  void bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      if (used == 0) out.push_back(0);
      out.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used);
      used = (used + 1) % 8;
    }
  }
  void code(std::uint32_t code, unsigned len) {
    for (unsigned i = len; i-- > 0;) bits((code >> i) & 1, 1);
  }
  // The fixed literal/length code.
  void symbol(unsigned s) {
    if (s < 144) return code(0x30 + s, 8);
    if (s < 256) return code(0x190 + s - 144, 9);
    if (s < 280) return code(s - 256, 7);
    code(0xC0 + s - 280, 8);
  }
};

TEST(ZipInflater, Deflate64LongLengthsAndFarDistances) {
  BitWriter w;
  w.bits(1, 1);  // final
  w.bits(1, 2);  // fixed codes
  w.symbol('x');
  w.symbol('y');
  // Length code 285: base 3 and 16 extra bits, here 40,000 bytes at distance 2.
  w.symbol(285);
  w.bits(40000 - 3, 16);
  w.code(1, 5);  // distance code 1: distance 2
  w.symbol('!');
  // Distance code 30: base 32769 and 14 extra bits, here 40,000 back; length 258 by code 284.
  w.symbol(284);
  w.bits(31, 5);
  w.code(30, 5);
  w.bits(40000 - 32769, 14);
  w.symbol(256);

  Bytes expected = {'x', 'y'};
  for (int i = 0; i < 40000; ++i) expected.push_back(expected[expected.size() - 2]);
  expected.push_back('!');
  for (int i = 0; i < 258; ++i) expected.push_back(expected[expected.size() - 40000]);

  EXPECT_EQ(inflate_all(w.out, Inflater::Variant::Deflate64), expected);
  EXPECT_EQ(inflate_all(w.out, Inflater::Variant::Deflate64, 1), expected);
  // Plain deflate reads code 285 as 258 and refuses distance code 30.
  EXPECT_THROW(inflate_all(w.out, Inflater::Variant::Deflate), velmor::Error);
}

TEST(ZipInflater, DamagedStreamsFailCleanly) {
  const Bytes good = zip_fixture::raw_deflate(sample(100000, 5), 9);
  // Truncated anywhere: an error, never a hang or a read past the input.
  for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 1}) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_THROW(inflate_all(cut, Inflater::Variant::Deflate64), velmor::Error) << keep;
  }
  // Random bytes: each either decodes to something or fails with the error.
  std::mt19937 rng(9);
  for (int round = 0; round < 200; ++round) {
    Bytes noise(64 + rng() % 512);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    try {
      inflate_all(noise, Inflater::Variant::Deflate64);
    } catch (const velmor::Error&) {
    }
  }
  // A distance before the first byte.
  BitWriter w;
  w.bits(1, 1), w.bits(1, 2);
  w.symbol('a');
  w.symbol(257);
  w.code(3, 5);  // distance 4 after one byte
  w.symbol(256);
  EXPECT_THROW(inflate_all(w.out, Inflater::Variant::Deflate), velmor::Error);
}

}  // namespace
