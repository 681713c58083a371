// Byte sources over files, maps and buffers; regions and streams over them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <numeric>

#include "test_support/velmor_names.hpp"
#include "test_support/pack_fixtures.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/io/file_source.hpp"
#include "velmor/bases/io/memory_source.hpp"

namespace {

using namespace kiv_test::velmor_names;
using namespace reader_fixtures;

// Byte i holds i modulo 256, since the 8-bit counter wraps. Below 256 a byte read back therefore
// tells the offset it came from.
Buf counting(std::size_t n) {
  Buf b(n);
  std::iota(b.begin(), b.end(), std::uint8_t{0});
  return b;
}

// The text reads "end (start) > size", with the end computed from the request: 60 plus a buffer of
// 10 gives 70. With a CRC asked for, its 4 bytes count too, so the range 50 to 62 ends at 66. An
// inverted range is refused although both of its ends lie inside the 64 bytes.
TEST(MemorySource, OutOfSliceTexts) {
  std::array<std::uint8_t, 64> array{};
  const SourcePtr src = velmor::bases::io::make_array_source(array);
  std::uint8_t buf[10];
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {"read_exact", [&] { src->read_exact(60, buf); }, "Out of slice. 70 (60) > 64"},
      {"read past end", [&] { src->read(65, buf); }, "Out of slice. 65 (65) > 64"},
      {"get_slice counts the CRC",
       [&] {
         src->get_slice(Range{50, 62}, true);
       },
       "Out of slice. 66 (50) > 64"},
      {"cut",
       [&] {
         src->cut(Range{0, 65}, false, true);
       },
       "Out of slice. 65 (0) > 64"},
      {"inverted range",
       [&] {
         src->get_slice(Range{10, 5}, false);
       },
       "Out of slice. 5 (10) > 64"},
  };
  for (const Case& c : cases) {
    const Error e = error_of(c.call);
    ASSERT_TRUE(std::holds_alternative<Other>(e.kind())) << c.name;
    EXPECT_EQ(std::get<Other>(e.kind()).text, c.text) << c.name;
  }
  // A plain read may come up short: 4 bytes are left at 60, and none at 64. Starting exactly at
  // the end is allowed, while 65 throws in the cases above.
  EXPECT_EQ(src->read(60, buf), 4u);
  EXPECT_EQ(src->read(64, buf), 0u);
  EXPECT_EQ(velmor::bases::io::debug(*src), "Source{Size:Size : 64}");
}

TEST(MemorySource, SlicesAreViewsAndCutKeepsTheRange) {
  const Buf block = with_crc(Buf{0x6A, 0x62, 0x6B});
  // Five filler bytes put the block at a non-zero offset, so a mix-up of block and source offsets
  // would show.
  Buf bytes(5, 0xEE);
  append(bytes, block);
  const SourcePtr src = velmor::bases::io::make_buffer_source(bytes);
  // The range covers the data only; the CRC is expected in the four bytes after it, here 8 to 11.
  const auto slice = src->get_slice(Range{5, 8}, true);
  EXPECT_TRUE(slice.is_view());
  EXPECT_EQ(Buf(slice.bytes().begin(), slice.bytes().end()), (Buf{0x6A, 0x62, 0x6B}));
  const auto cut = src->cut(Range{5, 8}, true, true);
  // The bytes are in memory already, so the cut hands back the same source and range instead of a
  // new buffer.
  EXPECT_EQ(cut.source, src);
  EXPECT_EQ(cut.region, (Range{5, 8}));
  // The requested check is made by a cut too.
  EXPECT_THROW(src->cut(Range{4, 7}, true, true), Error);
}

TEST(BlockCheck, MismatchListsTheBlockAndTheComputedCrc) {
  Buf block = with_crc(Buf{0x6A, 0x62, 0x6B});
  // Copied before the damage below, as this is the CRC the check should compute.
  const Buf good_crc(block.end() - 4, block.end());
  // Index 3 is the first CRC byte. The data stays intact, so the computed CRC is still good_crc
  // and only the stored one differs.
  block[3] ^= 0xFF;
  const Error e = error_of([&] { velmor::bases::io::assert_slice_crc(block); });
  char expected[128];
  // %X does not pad, so a byte below 0x10 shows as one digit.
  std::snprintf(expected, sizeof expected,
                "Not a valid checksum : [6A, 62, 6B, %X, %X, %X, %X]. Found is [%X, %X, %X, %X]", block[3], block[4],
                block[5], block[6], good_crc[0], good_crc[1], good_crc[2], good_crc[3]);
  EXPECT_EQ(e.display(), std::string("Velmor format error ") + expected);
  EXPECT_FALSE(format_offset(e));
  // A block without data still has its CRC, and that passes the check.
  EXPECT_NO_THROW(velmor::bases::io::assert_slice_crc(with_crc(Buf{})));
}

// A long block shows 64 of its bytes, its stored CRC last, and the count of those left out; a
// block of exactly 64 bytes is shown whole.
TEST(BlockCheck, LongBlockShowsItsHeadAndStoredCrc) {
  // The block has 1000 + 4 bytes. The text shows the first 60 and the 4 of the stored CRC, which
  // leaves 940 out. The last head byte is number 59, shown as 3B.
  Buf block = with_crc(counting(1000));
  // Changed after the CRC was added, so the check must fail; the first byte turns from 0 to 1,
  // hence "1, 1, 2, 3".
  block[0] ^= 1;
  const std::string text = error_of([&] { velmor::bases::io::assert_slice_crc(block); }).display();
  char stored[32];
  std::snprintf(stored, sizeof stored, "%X, %X, %X, %X]. Found is [", block[1000], block[1001], block[1002],
                block[1003]);
  EXPECT_EQ(text.find("Velmor format error Not a valid checksum : [1, 1, 2, 3, "), 0u) << text;
  EXPECT_NE(text.find(", 3A, 3B, ... 940 more bytes ..., " + std::string(stored)), std::string::npos) << text;
  EXPECT_LT(text.size(), 400u);
  // 60 data bytes and 4 of CRC make exactly 64, the longest block shown without a gap.
  Buf exact = with_crc(counting(60));
  exact[0] ^= 1;
  const std::string whole = error_of([&] { velmor::bases::io::assert_slice_crc(exact); }).display();
  EXPECT_EQ(whole.find("more bytes"), std::string::npos);
  EXPECT_NE(whole.find(", 3B, "), std::string::npos);
}

TEST(FileSource, ReadsNearAndPastTheEnd) {
  const TempFile file(counting(150));
  const auto src = FileSource::open(file.path);
  EXPECT_EQ(src->size(), 150u);
  EXPECT_EQ(src->display(), "File " + file.path);
  std::uint8_t buf[10];
  EXPECT_EQ(src->read(146, buf), 4u);
  EXPECT_EQ(buf[0], 146);
  EXPECT_EQ(src->read(150, buf), 0u);
  // Each call needs a byte past 150: the first reads up to 155, the second needs its CRC up to
  // 154, the third ends at 151. A file answers with an IoError, where the memory source gives its
  // "Out of slice" text.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { src->read_exact(145, buf); },
           [&] {
             src->get_slice(Range{140, 150}, true);
           },
           [&] {
             src->cut(Range{100, 151}, false, true);
           },
           [&] {
             // Adding the 4 CRC bytes to this end would wrap around to 3, which lies inside the
             // file; the request must fail all the same.
             src->cut(Range{~0ull - 2, ~0ull}, true, true);
           },
       }) {
    const Error e = error_of(call);
    ASSERT_TRUE(std::holds_alternative<IoError>(e.kind()));
    EXPECT_NE(e.display().find("failed to fill whole buffer"), std::string::npos) << e.display();
  }
  const auto slice = src->get_slice(Range{10, 20}, false);
  // Unlike a slice of a memory source, one from a file owns its bytes.
  EXPECT_FALSE(slice.is_view());
  EXPECT_EQ(slice.bytes()[0], 10);
  EXPECT_THROW(FileSource::open(file.path + ".missing"), Error);
}

// A block cut into memory is a buffer of its own, with the range [0, size) wherever it lay in the
// file; it stays whole when the file shrinks afterwards, and reads past the new end fail.
TEST(FileSource, CutIntoMemoryIsOwnedAndOutlivesAShrunkFile) {
  Buf bytes = counting(7000);
  const Buf block = with_crc(Buf(bytes.begin() + 1001, bytes.begin() + 1001 + 8192));
  bytes.insert(bytes.end(), block.begin(), block.end());
  const velmor::bases::types::Offset at = 7000;
  const TempFile file(bytes);
  const auto src = FileSource::open(file.path);

  // The flags are the CRC check first, then whether to bring the block into memory. A checked cut
  // keeps the CRC behind the data, so 8192 bytes need a buffer of 8196 while the region covers
  // only the data. The unchecked cut below holds just its 4092 bytes.
  const auto checked = src->cut(Range{at, at + 8192}, true, true);
  EXPECT_EQ(checked.region, (Range{0, 8192}));
  EXPECT_EQ(checked.source->size(), 8196u);
  const auto unchecked = src->cut(Range{at, at + 4092}, false, true);
  EXPECT_EQ(unchecked.source->size(), 4092u);
  for (const auto& cut : {checked, unchecked}) EXPECT_NE(cut.source->display().find("Buffer"), std::string::npos);
  // A damaged block fails, small or large.
  EXPECT_THROW(src->cut(Range{at + 1, at + 8193}, true, true), Error);
  // The four bytes after this shorter range are not its CRC.
  EXPECT_THROW(src->cut(Range{at + 1, at + 100}, true, true), Error);

  // The file shrinks under the open source, so what follows tells buffers held in memory from
  // reads that go to the file.
  ASSERT_EQ(::truncate(file.path.c_str(), 100), 0);
  // This check can still run because the CRC was kept in the buffer.
  const auto kept = checked.source->get_slice(checked.region, true);
  EXPECT_TRUE(std::equal(kept.bytes().begin(), kept.bytes().end(), block.begin()));
  std::uint8_t buf[10];
  const Error past = error_of([&] { src->read_exact(at, buf); });
  ASSERT_TRUE(std::holds_alternative<IoError>(past.kind()));
  EXPECT_NE(past.display().find("failed to fill whole buffer"), std::string::npos);
  EXPECT_THROW(src->cut(Range{at, at + 8192}, true, true), Error);
  // Past the new end a plain read gives 0 bytes, while read_exact fails.
  EXPECT_EQ(src->read(at, buf), 0u);

  // Left in the file: this source, the range unchanged, no check.
  const auto left = src->cut(Range{at + 1, at + 4093}, true, false);
  // The cut succeeds although its range now lies wholly beyond the 100 bytes left, so nothing was
  // read for it.
  EXPECT_EQ(left.source, src);
  EXPECT_EQ(left.region, (Range{at + 1, at + 4093}));
}

TEST(ByteStream, StopsAtTheRangeOrTheFile) {
  const TempFile file(counting(150));
  // The range promises 64 bytes but the file ends after 50 of them. The stream gives those 50 and
  // then 0, without an error.
  ByteStream stream(FileSource::open(file.path), Range{100, 164});
  std::uint8_t buf[64];
  EXPECT_EQ(stream.read(buf), 50u);
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(stream.read(buf), 0u);
}

TEST(ByteRegion, RequestsStayInsideTheRegion) {
  const ByteRegion region(velmor::bases::io::make_buffer_source(counting(100)), Range{10, 20});
  // Offsets count from the region's start: 9 is byte 19 of the source, the last one inside.
  EXPECT_EQ(region.read_u8(9), 19);
  EXPECT_EQ(region.read_u16(0), 0x0B0A);
  // The second byte would be source byte 20. It exists, but outside the region.
  EXPECT_THROW(region.read_u16(9), Error);
  // Offset plus size wraps around to 1 here, so a check on the bare sum would let it pass.
  EXPECT_THROW(region.read_slice(~0ull, 2), Error);
  auto parser = region.create_parser(6);
  EXPECT_EQ(parser.remaining(), 4u);
  // The global offset adds the region's start: 10 + 6.
  EXPECT_EQ(parser.global_offset(), 16u);
}

}  // namespace
