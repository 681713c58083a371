// The decode buffer of a cluster: a large cluster decoded in a window that follows its reader
// (and starts over below it), and reads answered later, from the decode side, without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "velmor/bases/io/compression/sync_vec.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using namespace std::chrono_literals;
using velmor::bases::io::compression::paced_cluster_size;
using velmor::bases::io::compression::paced_resident_bytes;
using velmor::bases::io::compression::Size;
using velmor::bases::io::compression::SyncVec;

std::uint8_t byte_at(Size i) { return static_cast<std::uint8_t>((i * 131) ^ (i >> 13)); }

// A generated stream, so that a cluster of any size costs no input; it may wait for a gate.
class PatternReader final : public velmor::bases::codec::Reader {
 public:
  explicit PatternReader(const std::atomic<bool>* open = nullptr) : open_(open) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    while (open_ != nullptr && !open_->load()) std::this_thread::sleep_for(1ms);
    for (auto& b : buffer) b = byte_at(position_++);
    return buffer.size();
  }

 private:
  const std::atomic<bool>* open_;
  Size position_ = 0;
};

bool right_bytes(Size at, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != byte_at(at + i)) return false;
  }
  return true;
}

TEST(SyncVec, LargeClusterIsDecodedInAWindowThatFollowsItsReader) {
  constexpr Size size = paced_cluster_size * 5 / 2;
  std::atomic<int> starts = 0;
  const auto vec = SyncVec::create(
      [&] {
        ++starts;
        return std::make_unique<PatternReader>();
      },
      size);
  ASSERT_TRUE(vec->paced());
  std::vector<std::uint8_t> buffer(128 << 10);
  Size most = 0;
  for (Size at = 0; at < size; at += buffer.size()) {
    vec->read_into(at, buffer);
    ASSERT_TRUE(right_bytes(at, buffer)) << at;
    most = std::max(most, vec->resident());
  }
  EXPECT_LE(most, paced_resident_bytes);
  EXPECT_EQ(starts.load(), 1);
  // Below the window: decoded again from the start, the same bytes.
  vec->read_into(1000, buffer);
  EXPECT_TRUE(right_bytes(1000, buffer));
  EXPECT_EQ(starts.load(), 2);
  // A jump to the end goes on from there, in a window all the way.
  vec->read_into(size - buffer.size(), buffer);
  EXPECT_TRUE(right_bytes(size - buffer.size(), buffer));
  EXPECT_LE(vec->resident(), paced_resident_bytes);
  EXPECT_EQ(starts.load(), 2);
}

TEST(SyncVec, AStartOverDecodesOnlyAsFarAsItsReadersAsk) {
  constexpr Size size = paced_cluster_size * 2;
  std::atomic<int> starts = 0;
  std::atomic<Size> produced = 0;
  class CountingReader final : public velmor::bases::codec::Reader {
   public:
    explicit CountingReader(std::atomic<Size>& produced) : produced_(produced) { produced_ = 0; }
    std::size_t read(std::span<std::uint8_t> buffer) override {
      for (auto& b : buffer) b = byte_at(produced_++);
      return buffer.size();
    }

   private:
    std::atomic<Size>& produced_;
  };
  const auto vec = SyncVec::create(
      [&] {
        ++starts;
        return std::make_unique<CountingReader>(produced);
      },
      size);
  std::vector<std::uint8_t> buffer(128 << 10);
  vec->read_into(size - buffer.size(), buffer);
  vec->read_into(0, buffer);
  ASSERT_EQ(starts.load(), 2);
  // Let the restarted job park (or run on, if it still chased the old read at the end).
  for (Size last = ~Size{0}; last != produced.load();) {
    last = produced.load();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LE(produced.load(), buffer.size() + velmor::bases::io::compression::decode_ahead_bytes + SyncVec::step);
  // The reader going on from the start stays inside the new window.
  vec->read_into(4 << 20, buffer);
  EXPECT_TRUE(right_bytes(4 << 20, buffer));
  EXPECT_EQ(starts.load(), 2);
}

TEST(SyncVec, ReadsAreAnsweredFromTheDecodeSideOnceReady) {
  std::atomic<bool> open = false;
  const auto vec = SyncVec::create([&] { return std::make_unique<PatternReader>(&open); }, 1 << 20);
  std::promise<std::thread::id> answered;
  std::vector<std::uint8_t> got;
  const auto test_thread = std::this_thread::get_id();
  vec->when_ready(5000, 9000, [&](const std::uint8_t* bytes, const std::string* failure) {
    EXPECT_EQ(failure, nullptr);
    got.assign(bytes, bytes + 4000);
    answered.set_value(std::this_thread::get_id());
  });
  auto later = answered.get_future();
  // Nothing is decoded yet, and the caller did not wait.
  EXPECT_EQ(later.wait_for(50ms), std::future_status::timeout);
  open = true;
  ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
  EXPECT_NE(later.get(), test_thread);
  EXPECT_TRUE(right_bytes(5000, got));
  // Already decoded: answered at once, on the caller's thread.
  bool at_once = false;
  vec->when_ready(0, 10, [&](const std::uint8_t* bytes, const std::string*) {
    at_once = std::this_thread::get_id() == test_thread && right_bytes(0, {bytes, 10});
  });
  EXPECT_TRUE(at_once);
}

TEST(SyncVec, AFailedDecodeAnswersEveryReadWithItsError) {
  class Broken final : public velmor::bases::codec::Reader {
   public:
    std::size_t read(std::span<std::uint8_t>) override { throw velmor::Error::format("bad frame"); }
  };
  const auto vec = SyncVec::create([] { return std::make_unique<Broken>(); }, paced_cluster_size * 2);
  for (int i = 0; i < 2; ++i) {
    std::promise<std::string> failed;
    vec->when_ready(0, 10, [&](const std::uint8_t* bytes, const std::string* failure) {
      failed.set_value(bytes == nullptr && failure ? *failure : "no failure");
    });
    auto f = failed.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), "Damaged compressed cluster: Velmor format error bad frame");
  }
  std::vector<std::uint8_t> buffer(10);
  EXPECT_THROW(vec->read_into(0, buffer), velmor::Error);
}

}  // namespace
