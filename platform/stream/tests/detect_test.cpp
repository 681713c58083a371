/*
 * Checks how the leading five bytes of an input decide its compression, and what opening a stream
 * does with them. A table feeds exact signatures and near misses straight to detect(). The other
 * tests go through DecompressedStream::open(), where too short an input must fail at once and
 * plain input must come out whole.
 */
#include "platform/stream/detect.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/stream/decompressed_stream.hpp"
#include "test_support/input_files.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using platform::stream::Compression;

// Values not given stay 0. The array has room for five, so the list must not be longer.
std::array<std::uint8_t, 5> head(std::initializer_list<int> bytes) {
  std::array<std::uint8_t, 5> h{};
  std::size_t i = 0;
  for (int b : bytes) h[i++] = static_cast<std::uint8_t>(b);
  return h;
}

TEST(Detect, MagicNumbersAreExact) {
  // Near misses mark the limits of each rule. After "BZh" a digit from 1 to 9 is needed, so '0' is
  // plain, and a skippable frame starts with 0x50 to 0x5F, so 0x60 is plain. In the Lzma rows the
  // four bytes after 0x5D are a little-endian dictionary size: 00 00 80 00 is 8 MiB and matches,
  // while 00 00 70 00 is 7 MiB and stays plain.
  const struct {
    std::array<std::uint8_t, 5> head;
    Compression expected;
  } cases[] = {
      {head({0x1F, 0x8B, 0x08, 0, 0}), Compression::Gzip},
      {head({'B', 'Z', 'h', '9', '1'}), Compression::Bzip2},
      {head({'B', 'Z', 'h', '1', 0}), Compression::Bzip2},
      // A plain tar whose first member is named "BZ..." or "BZh..." stays plain.
      {head({'B', 'Z', 'h', 'o', 'm'}), Compression::Plain},
      {head({'B', 'Z', 'h', '0', 0}), Compression::Plain},
      {head({'B', 'Z', 'x', '9', 0}), Compression::Plain},
      {head({0xFD, 0x37, 0x7A, 0x58, 0x5A}), Compression::Xz},
      {head({0xFD, 0x37, 0x7A, 0x58, 0x00}), Compression::Plain},
      {head({0x28, 0xB5, 0x2F, 0xFD, 0x04}), Compression::Zstd},
      {head({0x28, 0xB5, 0x2F, 0xFC, 0x04}), Compression::Plain},
      {head({0x1F, 0x8C, 0, 0, 0}), Compression::Plain},
      {head({'h', 'e', 'l', 'l', 'o'}), Compression::Plain},
      // A leading skippable frame.
      {head({0x50, 0x2A, 0x4D, 0x18, 0x04}), Compression::Zstd},
      {head({0x5F, 0x2A, 0x4D, 0x18, 0x00}), Compression::Zstd},
      {head({0x60, 0x2A, 0x4D, 0x18, 0x00}), Compression::Plain},
      // Recognised, to be refused by name.
      {head({0x04, 0x22, 0x4D, 0x18, 0x64}), Compression::Lz4},
      {head({0x02, 0x21, 0x4C, 0x18, 0x00}), Compression::Lz4},
      {head({'L', 'Z', 'I', 'P', 0x01}), Compression::Lzip},
      {head({0x89, 'L', 'Z', 'O', 0x00}), Compression::Lzop},
      {head({0x1F, 0x9D, 0x90, 0, 0}), Compression::Compress},
      {head({0x5D, 0x00, 0x00, 0x80, 0x00}), Compression::Lzma},  // 8 MiB dictionary
      {head({0x5D, 0x00, 0x00, 0x00, 0x03}), Compression::Lzma},  // 48 MiB
      {head({0x5D, 0xFF, 0xFF, 0xFF, 0xFF}), Compression::Lzma},
      {head({0x5D, 0x00, 0x00, 0x00, 0x00}), Compression::Plain},  // a tar whose first member is "]"
      {head({0x5D, 0x00, 0x00, 0x70, 0x00}), Compression::Plain},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::stream::detect(c.head), c.expected) << std::string(c.head.begin(), c.head.end());
  }
}

TEST(Detect, InputShorterThanFiveBytesIsAClearError) {
  // The sizes cover empty input, a single byte and one byte less than detection needs.
  for (std::size_t size : {0, 1, 4}) {
    try {
      platform::stream::DecompressedStream::open(
          std::make_unique<platform_test::BytesReader>(platform_test::Bytes(size, 0x1F)));
      ADD_FAILURE() << "no error for " << size << " bytes";
    } catch (const velmor::Error& e) {
      EXPECT_NE(std::string(e.what()).find("too short"), std::string::npos) << e.what();
    }
  }
}

TEST(Detect, PlainInputIsReplayedWhole) {
  const platform_test::Bytes data = platform_test::sample(3000, 1);
  auto stream = platform::stream::DecompressedStream::open(std::make_unique<platform_test::BytesReader>(data, 3));
  EXPECT_EQ(stream->compression(), Compression::Plain);
  // Detection has already taken the first five bytes from the source, so they must be given out
  // again ahead of the rest.
  EXPECT_EQ(platform_test::read_to_end(*stream, 2), data);
}

}  // namespace
