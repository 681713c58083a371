// Compressed inputs made by the real tools, multi-stream as parallel compressors write them.
#include "platform/stream/decompressed_stream.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/stream/background_reader.hpp"
#include "platform/stream/file_reader.hpp"
#include "test_support/input_files.hpp"
#include "test_support/temp_dir.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using platform::stream::Compression;
using platform::stream::DecompressedStream;
using platform_test::Bytes;

struct Tool {
  Compression compression;
  const char* command;  // compresses standard input to standard output
};

// Some tests pick a tool by index, 0 for gzip and 3 for zstd, so the order matters. The xz block
// size splits a 400000-byte part into four blocks within one stream.
const Tool tools[] = {
    {Compression::Gzip, "gzip -c"},
    {Compression::Bzip2, "bzip2 -c"},
    {Compression::Xz, "xz -c -T2 --block-size=100000"},
    {Compression::Zstd, "zstd -q -c"},
};

// Three pieces compressed one by one and concatenated into one file.
Bytes multi_stream(const kiv_test::TempDir& dir, const Tool& tool, const std::vector<Bytes>& parts) {
  const auto out = dir / "multi";
  // The shell command below appends, and callers use one directory for several tools. Without this
  // removal, the previous tool's output would stay at the front of the file.
  std::filesystem::remove(out);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto in = dir / ("part" + std::to_string(i));
    platform_test::write_file(in, parts[i]);
    platform_test::shell(std::string(tool.command) + " < " + in.string() + " >> " + out.string());
  }
  return platform_test::read_file(out);
}

TEST(DecompressedStream, EveryStreamOfAMultiStreamFileIsDecoded) {
  kiv_test::TempDir dir;
  // The 10-byte part between two large ones puts two stream boundaries close together, so a
  // decoder that stops at the first end, or loses input it has already buffered, gives the wrong
  // bytes.
  const std::vector<Bytes> parts{platform_test::sample(400000, 1), platform_test::sample(10, 2),
                                 platform_test::sample(250000, 3)};
  Bytes expected;
  for (const auto& p : parts) expected.insert(expected.end(), p.begin(), p.end());
  for (const Tool& tool : tools) {
    const Bytes compressed = multi_stream(dir, tool, parts);
    // Each tool's file is decoded both with and without the background option, and both must give
    // the same bytes.
    for (bool background : {false, true}) {
      SCOPED_TRACE(std::string(tool.command) + (background ? " background" : " inline"));
      auto stream = DecompressedStream::open(std::make_unique<platform_test::BytesReader>(compressed, 4099),
                                             {.background = background});
      EXPECT_EQ(stream->compression(), tool.compression);
      EXPECT_EQ(platform_test::read_to_end(*stream, 1000), expected);
      // On an intact file finish() must return quietly; an exception here would fail the test.
      stream->finish();
    }
  }
}

// The tar reader stops at its end-of-archive block; finish() still reaches every check.
TEST(DecompressedStream, FinishFindsACorruptCheckAfterWhatWasRead) {
  kiv_test::TempDir dir;
  const std::vector<Bytes> parts{platform_test::sample(200000, 4), platform_test::sample(200000, 5)};
  for (const Tool& tool : tools) {
    Bytes compressed = multi_stream(dir, tool, parts);
    // The second stream's last bytes hold its check (CRC-32 and size, combined CRC, index, checksum).
    const std::size_t at = tool.compression == Compression::Gzip   ? compressed.size() - 8
                           : tool.compression == Compression::Zstd ? compressed.size() / 2 + compressed.size() / 4
                                                                   : compressed.size() - 20;
    // One flipped bit is enough to break a check. For gzip, the offset of 8 from the end is the
    // first byte of the trailer's CRC-32; for zstd, the offset is three quarters into the file, as
    // the two parts have equal length before compression.
    compressed[at] ^= 0x10;
    for (bool background : {false, true}) {
      SCOPED_TRACE(std::string(tool.command) + (background ? " background" : " inline"));
      auto stream = DecompressedStream::open(std::make_unique<platform_test::BytesReader>(compressed),
                                             {.background = background});
      Bytes first(1000);
      try {
        // Only 1000 of the 400000 bytes are read here, so the damage near the end has to be found
        // by finish(). An Error from either call satisfies the test, and reaching ADD_FAILURE
        // means that the damage went unnoticed.
        EXPECT_EQ(stream->read_full(first), first.size());
        stream->finish();
        ADD_FAILURE() << "no error";
      } catch (const velmor::Error& e) {
        // A result of 0 from rfind with start position 0 means that the message begins with this
        // prefix.
        EXPECT_EQ(std::string(e.what()).rfind("IO Error ", 0), 0u) << e.what();
      }
    }
  }
}

TEST(DecompressedStream, ATruncatedFileFails) {
  Bytes compressed;
  {
    // The compressed bytes are in memory once multi_stream() returns, so the directory is needed
    // no longer than this block.
    kiv_test::TempDir dir;
    compressed = multi_stream(dir, tools[0], {platform_test::sample(100000, 6)});
  }
  // Half of the file still holds the gzip header, so open() must succeed and the failure must come
  // from reading. An exception from open() would fall outside EXPECT_THROW and fail the test.
  compressed.resize(compressed.size() / 2);
  auto stream = DecompressedStream::open(std::make_unique<platform_test::BytesReader>(compressed));
  EXPECT_THROW(platform_test::read_to_end(*stream), velmor::Error);
}

// A consumer that gives up early must not leave the decoding thread behind or hang on it.
TEST(DecompressedStream, DroppingAHalfReadStreamStopsItsThread) {
  kiv_test::TempDir dir;
  // The sample is 20971520 bytes and only 100 of them are read below, which leaves nearly all the
  // decoding undone when the stream is dropped.
  const Bytes compressed = multi_stream(dir, tools[3], {platform_test::sample(20 << 20, 7)});
  const auto start = std::chrono::steady_clock::now();
  {
    // The stream is destroyed at the end of this inner block, so the time its destructor takes
    // counts towards the five-second limit.
    auto stream = DecompressedStream::open(std::make_unique<platform_test::BytesReader>(compressed));
    Bytes some(100);
    EXPECT_EQ(stream->read_full(some), some.size());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A failing source: its error arrives after the bytes it delivered before failing.
class FailingReader final : public velmor::bases::codec::Reader {
 public:
  std::size_t read(std::span<std::uint8_t> buffer) override {
    // The first three calls fill whatever buffer they get, and the fourth and all later ones
    // throw.
    if (calls_++ < 3) {
      std::fill(buffer.begin(), buffer.end(), 'a');
      return buffer.size();
    }
    throw velmor::Error::io_errno(EIO);
  }

 private:
  int calls_ = 0;
};

TEST(BackgroundReader, DeliversBytesBeforeTheErrorThenTheError) {
  platform::stream::BackgroundReader reader(std::make_unique<FailingReader>(), 1000, 2);
  // Three successful source calls of 1000 bytes make up these 3000 bytes, so read_full() must not
  // meet the error yet.
  Bytes got(3000);
  EXPECT_EQ(reader.read_full(got), 3000u);
  EXPECT_EQ(got, Bytes(3000, 'a'));
  std::uint8_t more[10];
  EXPECT_THROW(reader.read(more), velmor::Error);
  // The error has to persist: a second read after it throws again and does not report a normal
  // end.
  EXPECT_THROW(reader.read(more), velmor::Error);
}

// The bytes that a pipe holds are read; a read that then waits for more ends when interrupted.
TEST(FileReader, AnInterruptEndsAWaitOnAPipe) {
  kiv_test::TempDir dir;
  const Bytes data = platform_test::sample(3000, 6);
  const Bytes compressed = multi_stream(dir, tools[0], {data});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The whole compressed sample goes in before anyone reads. That works because it is small enough
  // for the pipe's buffer; a much larger one would block here for good.
  ASSERT_EQ(::write(fds[1], compressed.data(), compressed.size()), static_cast<ssize_t>(compressed.size()));
  auto interrupt = std::make_shared<platform::stream::Interrupt>();
  // With the background option off, the wait on the pipe happens in this thread, inside the read()
  // call below.
  auto stream = DecompressedStream::open(
      std::make_unique<platform::stream::FileReader>(velmor::bases::io::File(fds[0], "pipe"), interrupt),
      {.background = false});
  Bytes got(data.size());
  EXPECT_EQ(stream->read_full(got), data.size());
  EXPECT_EQ(got, data);
  std::thread trigger([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    interrupt->trigger();
  });
  const auto start = std::chrono::steady_clock::now();
  try {
    std::uint8_t more[10];
    // All the data has been read, but the write end is still open, so the pipe shows no end.
    // Looking for another gzip member therefore blocks until the trigger fires after 200 ms.
    stream->read(more);
    ADD_FAILURE() << "no error";
  } catch (const velmor::Error& e) {
    EXPECT_NE(std::string(e.what()).find("interrupted"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The thread uses interrupt by reference, so it must finish before that variable goes out of
  // scope.
  trigger.join();
  ::close(fds[1]);
}

TEST(FileReader, ReadsAFileAndReportsItsSizeAndAMissingFile) {
  kiv_test::TempDir dir;
  const Bytes data = platform_test::sample(5000, 8);
  platform_test::write_file(dir / "f", data);
  auto reader = platform::stream::FileReader::open((dir / "f").string());
  EXPECT_EQ(reader->size(), data.size());
  // A regular file is read without polling, and the pieces put together must equal all 5000 bytes.
  EXPECT_EQ(platform_test::read_to_end(*reader, 333), data);
  EXPECT_THROW(platform::stream::FileReader::open((dir / "missing").string()), velmor::Error);
}

}  // namespace
