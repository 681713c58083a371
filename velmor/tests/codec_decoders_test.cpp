// Decoders against real compressor output: concatenated streams, corruption, truncation, incremental use.
#include <gtest/gtest.h>

#include "test_support/input_files.hpp"
#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"
#include <lz4frame.h>
#include <lzma.h>

#include <filesystem>
#include <string>
#include <vector>

#include "velmor/bases/codec/decoder.hpp"
#include "velmor/bases/codec/decoding_reader.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using velmor::bases::codec::Codec;
using velmor::bases::codec::DecodingReader;
using velmor::bases::codec::make_decoder;
using velmor::bases::codec::SpanReader;
using Bytes = std::vector<std::uint8_t>;

using platform_test::read_to_end;
using platform_test::sample;

// Runs a compressor command over the bytes: "<tool> < in > out".
Bytes run_tool(const std::string& tool, const Bytes& data) {
  // Has to stay alive until the output has been read back, as both files are inside it.
  const kiv_test::TempDir dir;
  const auto in = dir.write("in", data);
  const auto out = dir / "out";
  const std::string cmd = tool + " < " + in.string() + " > " + out.string();
  platform_test::shell(cmd);
  return kiv_test::slurp_bytes(out);
}

// Both checksums are off by default in LZ4F. They are turned on here because the corruption test
// needs damage to be noticed.
Bytes lz4_frame(const Bytes& data) {
  LZ4F_preferences_t prefs{};
  prefs.frameInfo.blockChecksumFlag = LZ4F_blockChecksumEnabled;
  prefs.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  // The bound must be asked for with the same preferences, since the checksums take room as well.
  Bytes out(LZ4F_compressFrameBound(data.size(), &prefs));
  const std::size_t n = LZ4F_compressFrame(out.data(), out.size(), data.data(), data.size(), &prefs);
  EXPECT_FALSE(LZ4F_isError(n));
  out.resize(n);
  return out;
}

// Writes the legacy .lzma format, which carries no checksum of its data.
Bytes lzma_alone(const Bytes& data) {
  lzma_options_lzma opts;
  lzma_lzma_preset(&opts, 6);
  lzma_stream s = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&s, &opts), LZMA_OK);
  // Half as much again plus 4096 bytes leaves room for data that doesn't compress and for the
  // header of an empty input. The single lzma_code call below reaches LZMA_STREAM_END only if
  // everything fits.
  Bytes out(data.size() + data.size() / 2 + 4096);
  s.next_in = data.data();
  s.avail_in = data.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
  // avail_out is the space left over, so the difference is what was written.
  out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  return out;
}

Bytes compress(Codec codec, const Bytes& data) {
  switch (codec) {
    case Codec::Gzip:
      return run_tool("gzip -c -6", data);
    case Codec::Bzip2:
      return run_tool("bzip2 -c -1", data);
    // Small blocks so the threaded decoder has several to share out.
    case Codec::Xz:
    // Both xz decoders get the same bytes. At 65536 bytes a block, the 300000-byte sample makes
    // five blocks, and with -T2 xz records the block sizes in the block headers, which threaded
    // decoding depends on.
    case Codec::XzMt:
      return run_tool("xz -c -1 -T2 --block-size=65536", data);
    case Codec::Zstd:
      return run_tool("zstd -q -c -3", data);
    case Codec::Lz4:
      return lz4_frame(data);
    case Codec::LzmaAlone:
      return lzma_alone(data);
  }
  return {};
}

// A .lzma file holds a single stream, so nothing may be appended to it.
bool concatenates(Codec codec) { return codec != Codec::LzmaAlone; }

using kiv_test::PieceReader;

// The piece size goes to both the source and the reader, while out_step sets how much is asked for
// at a time. Damaged input leaves by exception, so the checks below only see streams that decoded
// to their end.
Bytes decode_all(Codec codec, const Bytes& compressed, std::size_t piece, std::size_t out_step) {
  DecodingReader reader(std::make_unique<PieceReader>(compressed, piece), make_decoder(codec), piece);
  Bytes out = read_to_end(reader, out_step);
  EXPECT_TRUE(reader.ended());
  EXPECT_EQ(reader.produced(), out.size());
  return out;
}

class CodecTest : public ::testing::TestWithParam<Codec> {};

TEST_P(CodecTest, DecodesEveryConcatenatedStreamWhateverThePieceSizes) {
  const Codec codec = GetParam();
  const Bytes first = sample(300000, 1);
  const Bytes second = sample(70000, 2);
  Bytes compressed = compress(codec, first);
  Bytes expected = first;
  if (concatenates(codec)) {
    const Bytes more = compress(codec, second);
    compressed.insert(compressed.end(), more.begin(), more.end());
    expected.insert(expected.end(), second.begin(), second.end());
  }
  EXPECT_EQ(decode_all(codec, compressed, 1 << 20, 1 << 16), expected);
  // Seven-byte pieces cut through headers and trailers, a gzip header of 10 bytes for example, so
  // the decoder must keep its state between calls. The odd output step does the same to the
  // decoded side.
  EXPECT_EQ(decode_all(codec, compressed, 7, 4093), expected);
}

// No payload still makes a valid stream with header and end, unlike the input of zero bytes tested
// below, which is an error.
TEST_P(CodecTest, EmptyPayloadDecodesToNothing) {
  const Codec codec = GetParam();
  EXPECT_TRUE(decode_all(codec, compress(codec, {}), 4096, 4096).empty());
}

TEST_P(CodecTest, TruncatedInputFails) {
  const Codec codec = GetParam();
  Bytes compressed = compress(codec, sample(100000, 3));
  // For gzip this cuts into the 8-byte trailer only, so all the data can be decoded and the error
  // has to come from the missing end.
  compressed.resize(compressed.size() - 5);
  EXPECT_THROW(decode_all(codec, compressed, 4096, 4096), velmor::Error);
}

TEST_P(CodecTest, EmptyInputIsNotAStream) { EXPECT_THROW(decode_all(GetParam(), {}, 4096, 4096), velmor::Error); }

INSTANTIATE_TEST_SUITE_P(All, CodecTest,
                         ::testing::Values(Codec::Gzip, Codec::Bzip2, Codec::Xz, Codec::XzMt, Codec::Zstd, Codec::Lz4,
                                           Codec::LzmaAlone),
                         [](const auto& info) {
                           // Test names must be unique and made of letters, digits and
                           // underscores, so these two are spelled out and the others use
                           // codec_name.
                           switch (info.param) {
                             case Codec::XzMt:
                               return std::string("XzMt");
                             case Codec::LzmaAlone:
                               return std::string("LzmaAlone");
                             default:
                               return std::string(velmor::bases::codec::codec_name(info.param));
                           }
                         });

// A flipped byte in the payload or in the trailer's check: every checked codec notices.
TEST(CodecCheck, CorruptionFailsWithAnIoError) {
  // LzmaAlone is left out because its format has no check that would reveal a changed byte.
  for (Codec codec : {Codec::Gzip, Codec::Bzip2, Codec::Xz, Codec::XzMt, Codec::Zstd, Codec::Lz4}) {
    const Bytes good = compress(codec, sample(200000, 4));
    // The middle lies in the payload, and the third byte from the end in the closing fields, which
    // for gzip is the stored length.
    for (std::size_t at : {good.size() / 2, good.size() - 3}) {
      Bytes bad = good;
      bad[at] ^= 0x55;
      SCOPED_TRACE(std::string(velmor::bases::codec::codec_name(codec)) + " at " + std::to_string(at));
      try {
        decode_all(codec, bad, 65536, 65536);
        ADD_FAILURE() << "no error";
      } catch (const velmor::Error& e) {
        EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::IoError>(e.kind()));
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("IO Error ", 0), 0u) << e.what();
      }
    }
  }
}

TEST(CodecCheck, ZstdChecksumIsVerified) {
  const Bytes good = run_tool("zstd -q -c --check", sample(50000, 5));
  Bytes bad = good;
  bad[bad.size() - 1] ^= 1;  // the last byte belongs to the content checksum
  // The payload is intact and decodes fully, so only comparing the checksum can fail.
  EXPECT_THROW(decode_all(Codec::Zstd, bad, 4096, 4096), velmor::Error);
}

// Zstd contexts are kept for later decoders: one left mid-frame, or failed on a damaged frame,
// leaves nothing behind for the next stream; more decoders at once than are kept work too.
TEST(CodecZstd, ReusedContextsStartEachStreamClean) {
  const Bytes data = sample(300000, 7);
  const Bytes good = compress(Codec::Zstd, data);
  Bytes bad = good;
  bad[good.size() / 2] ^= 0x55;
  const auto reader_of = [&](const Bytes& bytes) {
    return std::make_unique<DecodingReader>(std::make_unique<PieceReader>(bytes, 4096), make_decoder(Codec::Zstd),
                                            4096);
  };
  // Later rounds start with whatever contexts the earlier ones left, and each round ends with a
  // full decode that would show leftovers.
  for (int round = 0; round < 3; ++round) {
    Bytes head(1000);
    // The temporary reader is destroyed at the end of this statement, 1000 bytes into a
    // 300000-byte frame.
    EXPECT_EQ(reader_of(good)->read(head), head.size());
    EXPECT_THROW(decode_all(Codec::Zstd, bad, 65536, 65536), velmor::Error);
    EXPECT_EQ(decode_all(Codec::Zstd, good, 4096, 4096), data);
  }
  std::vector<std::unique_ptr<DecodingReader>> many;
  // All twenty are created before any is read, so they must not share a context.
  for (int i = 0; i < 20; ++i) many.push_back(reader_of(good));
  for (auto& reader : many) EXPECT_EQ(read_to_end(*reader), data);
}

TEST(CodecMembers, ZeroPaddingAfterGzipAndBzip2IsAcceptedButGarbageIsNot) {
  for (Codec codec : {Codec::Gzip, Codec::Bzip2}) {
    const Bytes data = sample(10000, 6);
    Bytes padded = compress(codec, data);
    // With pieces of 100 bytes the zeros arrive over several reads, so padding must be accepted
    // across calls.
    padded.resize(padded.size() + 1024, 0);
    EXPECT_EQ(decode_all(codec, padded, 100, 4096), data);
    padded.push_back('x');
    EXPECT_THROW(decode_all(codec, padded, 100, 4096), velmor::Error);
  }
}

// The cluster reader's use: bytes in memory, decoded in fixed steps into one buffer.
TEST(CodecSpan, DecodesInStepsIntoTheCallersBuffer) {
  const Bytes data = sample(1 << 20, 7);
  const Bytes compressed = run_tool("zstd -q -c -3", data);
  DecodingReader reader(compressed, make_decoder(Codec::Zstd));
  Bytes out(data.size());
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t want = std::min<std::size_t>(4096, out.size() - done);
    const std::size_t n = reader.read_full(std::span(out).subspan(done, want));
    // Must stop the test, because a read of 0 bytes would keep the loop running forever.
    ASSERT_EQ(n, want);
    done += n;
    EXPECT_EQ(reader.produced(), done);
  }
  EXPECT_EQ(out, data);
  std::uint8_t extra[16];
  // Asking beyond the data gives 0 rather than an error, and by then the reader has seen the end
  // of the stream.
  EXPECT_EQ(reader.read(extra), 0u);
  EXPECT_TRUE(reader.ended());
}

// The gzip trailer is four CRC bytes and then four length bytes, so the sixth from the end is in
// the CRC. The first 100 bytes still read well, and only finish() gets as far as the mismatch.
TEST(CodecSpan, FinishVerifiesTheRestOfTheStream) {
  Bytes compressed = run_tool("gzip -c", sample(100000, 8));
  compressed[compressed.size() - 6] ^= 1;  // the CRC-32 in the trailer
  DecodingReader reader(compressed, make_decoder(Codec::Gzip));
  std::uint8_t head[100];
  EXPECT_EQ(reader.read_full(head), sizeof head);
  EXPECT_THROW(reader.finish(), velmor::Error);
}

// The legacy header announces the dictionary size; one above the limit is refused, not allocated.
TEST(CodecLimits, LzmaAloneRefusesADictionaryAboveItsMemoryLimit) {
  Bytes stream = lzma_alone(sample(1000, 9));
  const std::uint32_t dict = 1u << 30;
  // Bytes 1 to 4 of the header hold the dictionary size, lowest byte first: 1 GiB becomes 00 00 00
  // 40.
  for (int i = 0; i < 4; ++i) stream[1 + i] = static_cast<std::uint8_t>(dict >> (8 * i));
  try {
    decode_all(Codec::LzmaAlone, stream, 4096, 4096);
    ADD_FAILURE() << "no error";
  } catch (const velmor::Error& e) {
    // The message is checked because a stream damaged in some other way would throw velmor::Error
    // too.
    EXPECT_NE(std::string(e.what()).find("memory usage limit"), std::string::npos) << e.what();
  }
}

}  // namespace
