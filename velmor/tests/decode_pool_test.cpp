// The decode pool and the decoding source: readers wait only for the bytes they need, and a
// damaged stream ends every wait with an error.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <set>

#include "test_support/pack_fixtures.hpp"
#include "test_support/content_pack_builder.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/io/compression/decode_pool.hpp"
#include "velmor/bases/io/compression/seekable_decoder.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/reader/content_pack/cluster_decoder.hpp"

namespace {

using namespace reader_fixtures;
using namespace std::chrono_literals;
using velmor::Error;
using velmor::bases::io::Range;
using velmor::bases::io::compression::SeekableDecoder;
using Other = velmor::bases::types::error::Other;

// The product alone repeats every 256 bytes; the shifted term changes it every 512 bytes, so bytes
// taken from a nearby wrong place do not match. Byte 0 is 0, for instance, while byte 512 is 0 ^ 1
// = 1. The whole pattern repeats after 131072 bytes.
Buf pattern(std::size_t n) {
  Buf b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  return b;
}

// Yields already decoded bytes, but never past what the test has allowed so far. The test keeps
// the gate; the decode job owns (and destroys) only the reader in front of it.
class Gate {
 public:
  explicit Gate(Buf data) : data_(std::move(data)) {}
  std::size_t read(std::span<std::uint8_t> buffer) {
    std::unique_lock lock(mutex_);
    // The second half of the condition lets a read at the end of the data return 0 without a
    // further allow(). Without it a stream shorter than promised would block here instead of
    // ending, and so would an empty one.
    opened_.wait(lock, [&] { return allowed_ > position_ || position_ >= data_.size(); });
    // The subtraction relies on the allowance never dropping below what was already read. An
    // allowance beyond the data is cut to its size: with 100000 bytes held and 1048576 allowed,
    // reads stop at 100000 and the next one gives 0.
    const std::size_t n = std::min<std::size_t>(buffer.size(), std::min(allowed_, data_.size()) - position_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
    position_ += n;
    return n;
  }
  // Takes a total counted from the start of the data, not an increment, so successive calls must
  // pass growing values.
  void allow(std::size_t n) {
    {
      const std::lock_guard lock(mutex_);
      allowed_ = n;
    }
    opened_.notify_all();
  }

 private:
  Buf data_;
  std::mutex mutex_;
  std::condition_variable opened_;
  std::size_t allowed_ = 0;
  // Bytes handed out so far; like allowed_, it is touched only with mutex_ held.
  std::size_t position_ = 0;
};

class GatedReader final : public velmor::bases::codec::Reader {
 public:
  explicit GatedReader(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  std::size_t read(std::span<std::uint8_t> buffer) override { return gate_->read(buffer); }

 private:
  // Shared with the test, so the gate stays alive for a read in progress whichever side lets go
  // first.
  std::shared_ptr<Gate> gate_;
};

// A false result only means that the task did not end within the wait, so checks for "still
// blocked" use the short default and checks for "finished" pass 10s. A task that ended by throwing
// also counts as done; the exception stays in the future until get().
bool done(std::future<void>& f, std::chrono::milliseconds wait = 100ms) {
  return f.wait_for(wait) == std::future_status::ready;
}

TEST(SeekableDecoder, ReadersWaitOnlyForTheirOwnEnd) {
  constexpr std::size_t size = 4 << 20;
  const Buf data = pattern(size);
  const auto gate_ptr = std::make_shared<Gate>(data);
  Gate& gate = *gate_ptr;
  const auto decoder = SeekableDecoder::create(std::make_unique<GatedReader>(gate_ptr), size);
  EXPECT_EQ(decoder->size(), size);
  EXPECT_EQ(decoder->display(), "SeekableDecoderStream");

  // Must come before the read below, which runs on this thread: with the gate still shut nobody
  // else could open it and the test would hang.
  gate.allow(5000);
  // The first bytes come after the first step, long before the rest exists.
  const auto first = decoder->get_slice(Range{0, 10}, false);
  EXPECT_TRUE(first.is_view());
  EXPECT_TRUE(std::equal(first.bytes().begin(), first.bytes().end(), data.begin()));

  // Needs the bytes up to 2097152 while only 5000 are allowed, so it has to block.
  auto middle = std::async(std::launch::async, [&] {
    const auto s = decoder->get_slice(Range{size / 2 - 100, size / 2}, false);
    EXPECT_TRUE(std::equal(s.bytes().begin(), s.bytes().end(), data.begin() + size / 2 - 100));
  });
  auto whole = std::async(std::launch::async, [&] {
    Buf out(size);
    decoder->read_exact(0, out);
    EXPECT_EQ(out, data);
  });
  // Checked with EXPECT so that the test runs on and opens the gate. Leaving early would hang,
  // because the destructor of a std::async future waits for its task.
  EXPECT_FALSE(done(middle));
  // Allows 2101248 bytes: past the end that the middle reader needs, but short of the 4194304 that
  // the whole reader needs.
  gate.allow(size / 2 + 4096);
  EXPECT_TRUE(done(middle, 10s));
  EXPECT_FALSE(done(whole));
  gate.allow(size);
  EXPECT_TRUE(done(whole, 10s));
  // Rethrows anything the task threw, which done() does not show.
  middle.get();
  whole.get();

  std::uint8_t buf[10];
  // Only 3 of the 10 requested bytes exist, and read() reports the short count. read_exact()
  // below, asked for 10 bytes with 5 left, throws instead.
  EXPECT_EQ(decoder->read(size - 3, buf), 3u);
  EXPECT_EQ(decoder->get_slice(Range{0, size}, false).size(), size);
  const auto err = error_of([&] { decoder->get_slice(Range{0, size + 1}, false); });
  EXPECT_EQ(std::get<Other>(err.kind()).text, "Out of slice. Offset : 4194305 > Size : 4194304");
  EXPECT_NE(error_of([&] { decoder->read_exact(size - 5, buf); }).display().find("Out of slice"), std::string::npos);
  // The range is in bounds and already decoded, so it is the true flag that brings the error.
  EXPECT_THROW(decoder->get_slice(Range{0, 1}, true), Error);
}

TEST(SeekableDecoder, EmptyClusterNeedsNoWait) {
  // The gate is never opened. Reading its empty data returns 0 at once, and a range that ends at 0
  // needs no decoded byte.
  const auto decoder = SeekableDecoder::create(std::make_unique<GatedReader>(std::make_shared<Gate>(Buf{})), 0);
  EXPECT_EQ(decoder->get_slice(Range{0, 0}, false).size(), 0u);
}

// A stream that ends early, or data that does not decode: the waiting reader and every later
// one get an error at once; the pool goes on with other jobs.
TEST(SeekableDecoder, DamagedStreamsFailEveryReader) {
  constexpr std::size_t size = 1 << 20;
  const Buf data = pattern(size);
  // Holds 100000 bytes although the decoder is told to expect 1048576.
  const auto gate_ptr = std::make_shared<Gate>(Buf(data.begin(), data.begin() + 100'000));
  Gate& gate = *gate_ptr;
  const auto short_stream = SeekableDecoder::create(std::make_unique<GatedReader>(gate_ptr), size);
  auto waiting = std::async(std::launch::async, [&] { short_stream->get_slice(Range{0, size}, false); });
  EXPECT_FALSE(done(waiting));
  // The allowance exceeds the data, so the reader hands out its 100000 bytes and then reports the
  // end of the stream.
  gate.allow(size);
  ASSERT_TRUE(done(waiting, 10s));
  // get() rethrows in this thread what the task's get_slice threw.
  const Error e = error_of([&] { waiting.get(); });
  EXPECT_EQ(e.display(),
            "Velmor format error Damaged compressed cluster: the stream ends after 100000 of 1048576 bytes");
  // Even bytes decoded before the failure are refused now: the cluster is damaged.
  EXPECT_THROW(short_stream->get_slice(Range{0, 10}, false), Error);

  for (const auto type : {CompressionType::Zstd, CompressionType::Lz4, CompressionType::Lzma}) {
    const Buf packed = compress(type, data);
    Buf truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    // As long as the packed data, so only the content is wrong, not the length.
    Buf garbage = pattern(packed.size());
    for (const Buf* input : {&truncated, &garbage}) {
      auto stream = std::make_unique<velmor::bases::io::ByteStream>(velmor::bases::io::make_buffer_source(*input),
                                                                    Range{0, input->size()});
      const auto decoder =
          SeekableDecoder::create(velmor::reader::content_pack::make_cluster_decoder(type, std::move(stream)), size);
      // Asks for the last byte alone, which is available only when everything before it has been
      // decoded.
      const Error d = error_of([&] { decoder->get_slice(Range{size - 1, size}, false); });
      EXPECT_NE(d.display().find("Damaged compressed cluster"), std::string::npos) << d.display();
    }
    // The same data intact decodes.
    auto stream = std::make_unique<velmor::bases::io::ByteStream>(velmor::bases::io::make_buffer_source(packed),
                                                                  Range{0, packed.size()});
    // Built the same way as the damaged cases, which shows that their errors come from the input
    // and not from the setup.
    const auto good =
        SeekableDecoder::create(velmor::reader::content_pack::make_cluster_decoder(type, std::move(stream)), size);
    const auto all = good->get_slice(Range{0, size}, false);
    EXPECT_TRUE(std::equal(all.bytes().begin(), all.bytes().end(), data.begin()));
  }
}

TEST(DecodePool, EightNamedThreadsAndANinthJobWaits) {
  auto& pool = velmor::bases::io::compression::decompression_pool();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::set<std::string> names;
  int started = 0;
  int finished = 0;
  for (int i = 0; i < 8; ++i) {
    pool.spawn([&] {
      // Linux limits a thread name to 16 bytes including the terminating zero; "DecompThread0"
      // takes 14.
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::unique_lock lock(m);
      names.insert(name);
      ++started;
      cv.notify_all();
      // Waiting gives up the mutex, so the other jobs can register while this one keeps its thread
      // occupied.
      cv.wait(lock, [&] { return release; });
      ++finished;
      // Notifies with the lock still held, so the test cannot see the last count, return and
      // destroy cv before this call is made.
      cv.notify_all();
    });
  }
  std::promise<void> ninth;
  auto ninth_done = ninth.get_future();
  pool.spawn([&] { ninth.set_value(); });
  {
    std::unique_lock lock(m);
    // Reaching 8 while no job can finish proves that at least eight threads exist. The ninth job
    // still pending after that shows that none is left over for it.
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return started == 8; }));
  }
  EXPECT_FALSE(done(ninth_done));
  {
    const std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(done(ninth_done, 10s));
  {
    // The jobs use this stack frame until they are done.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished == 8; });
  }
  std::set<std::string> expected;
  // Eight different names also prove that no thread ran two of the blocked jobs.
  for (int i = 0; i < 8; ++i) expected.insert("DecompThread" + std::to_string(i));
  EXPECT_EQ(names, expected);
}

}  // namespace
