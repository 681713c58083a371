// Queues with close semantics, the in-flight bound and the dropping thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/dropper.hpp"
#include "velmor/bases/sync/in_flight.hpp"

namespace {

namespace sync = velmor::bases::sync;
using namespace std::chrono_literals;

// Counts its live instances, to see when queued values are dropped.
struct Tracked {
  // Shared by all instances and not reset between tests, so each test relies on the count being
  // back at 0.
  static inline std::atomic<int> alive{0};
  int value = 0;
  explicit Tracked(int v) : value(v) { ++alive; }
  // A moved-from object is still destroyed and counted down, so the move has to count up as well;
  // without that the counter would drop below the true number.
  Tracked(Tracked&& other) noexcept : value(other.value) { ++alive; }
  Tracked& operator=(Tracked&&) = default;
  ~Tracked() { --alive; }
};

TEST(SyncChannel, EndsGracefullyWhenTheLastSenderIsGone) {
  auto [sender, receiver] = sync::channel<int>();
  auto second = sender.clone();
  ASSERT_TRUE(sender.send(1));
  ASSERT_TRUE(second.send(2));
  // One of two senders going away must not end the channel; the send after it still succeeds.
  sender.reset();
  ASSERT_TRUE(second.send(3));
  second.reset();
  std::vector<int> got;
  while (auto v = receiver.receive()) got.push_back(*v);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  // Once ended, the channel stays ended: another receive returns empty at once instead of waiting.
  EXPECT_FALSE(receiver.receive());
}

TEST(SyncChannel, CloseDropsWhatIsQueuedAndRefusesSends) {
  {
    auto [sender, receiver] = sync::channel<Tracked>();
    ASSERT_TRUE(sender.send(Tracked(1)));
    ASSERT_TRUE(sender.send(Tracked(2)));
    // The temporaries passed to send are gone by now, so the two left are those in the queue.
    EXPECT_EQ(Tracked::alive, 2);
    sender.closer().close();
    // Closing destroys the queued values itself, without waiting for a receive or for the
    // receiver's end.
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(sender.send(Tracked(3)));
    // The refused value was not kept anywhere either.
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(receiver.receive());
  }
  {
    // A gone receiver refuses sends and drops what it left behind.
    auto [sender, receiver] = sync::queue<Tracked>();
    ASSERT_TRUE(sender.send(Tracked(1)));
    receiver.reset();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(sender.send(Tracked(2)));
  }
}

TEST(SyncChannel, CloseWakesABlockedReceiver) {
  auto [sender, receiver] = sync::queue<int>();
  // The clone is moved into the task, which must be mutable because receive changes the handle.
  auto waiting = std::async(std::launch::async, [r = receiver.clone()]() mutable { return r.receive(); });
  // A timeout here shows that the receiver is waiting before the close comes.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  // The close goes through another handle than the waiting one, so the two must share their state.
  // The sender is still alive, so only the close can end the wait.
  receiver.close();
  EXPECT_FALSE(waiting.get());
}

TEST(SyncQueue, EveryValueReachesExactlyOneConsumer) {
  constexpr int count = 20000;
  auto [sender, receiver] = sync::queue<int>();
  // Each consumer fills its own vector and needs no lock. The outer vector gets its full size
  // first, so the references the threads hold stay valid.
  std::vector<std::vector<int>> seen(4);
  std::vector<std::thread> consumers;
  for (auto& mine : seen) {
    consumers.emplace_back([r = receiver.clone(), &mine]() mutable {
      while (auto v = r.receive()) mine.push_back(*v);
    });
  }
  // The consumers hold clones; dropping this handle must not close the queue for them.
  receiver.reset();
  for (int i = 0; i < count; ++i) ASSERT_TRUE(sender.send(int(i)));
  // Has to come before the joins: the consumers loop until the last sender is gone.
  sender.reset();
  for (auto& t : consumers) t.join();
  std::multiset<int> all;
  for (const auto& mine : seen) all.insert(mine.begin(), mine.end());
  // The multiset keeps duplicates, so the total shows that no delivery is missing or extra, and
  // the set below shows that the 20000 values differ.
  ASSERT_EQ(all.size(), std::size_t{count});
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), std::size_t{count});
}

TEST(SyncChannel, ManyProducersOneConsumer) {
  auto [sender, receiver] = sync::channel<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([s = sender.clone(), p]() mutable {
      // Producer p sends p * 5000 up to p * 5000 + 4999, so together the four send each number
      // from 0 to 19999 once.
      for (int i = 0; i < 5000; ++i) s.send(p * 5000 + i);
    });
  }
  // Only the producers' clones remain, so the receive loop ends when the last producer does.
  sender.reset();
  long long sum = 0;
  int n = 0;
  while (auto v = receiver.receive()) {
    sum += *v;
    ++n;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(n, 20000);
  // The sum of 0 to 19999 is 199,990,000; with the count it catches a value lost and another one
  // doubled.
  EXPECT_EQ(sum, 20000LL * 19999 / 2);
}

TEST(SyncInFlight, WaitsAtTheBoundAndCloseReleasesTheWaiter) {
  sync::InFlight in_flight(2);
  ASSERT_TRUE(in_flight.acquire());
  ASSERT_TRUE(in_flight.acquire());
  auto third = std::async(std::launch::async, [&] { return in_flight.acquire(); });
  EXPECT_EQ(third.wait_for(50ms), std::future_status::timeout);
  in_flight.release();
  EXPECT_TRUE(third.get());
  // The released place went to the waiter, so the count is back at the bound.
  EXPECT_EQ(in_flight.count(), 2u);

  auto fourth = std::async(std::launch::async, [&] { return in_flight.acquire(); });
  EXPECT_EQ(fourth.wait_for(50ms), std::future_status::timeout);
  in_flight.close();
  EXPECT_FALSE(fourth.get());
  // Both places are still taken, yet this returns false instead of waiting, because the close is
  // lasting.
  EXPECT_FALSE(in_flight.acquire());
}

// The weight bound holds back an item that would take the total past it, but never an item alone.
TEST(SyncInFlight, WaitsAtTheWeightBoundUnlessAlone) {
  // At most 4 items with a total weight of 10. The item bound is never reached here, so each wait
  // below comes from the weight.
  sync::InFlight in_flight(4, 10);
  ASSERT_TRUE(in_flight.acquire(6));
  // 6 + 4 reaches the bound exactly, which is allowed; one more would make 11.
  ASSERT_TRUE(in_flight.acquire(4));
  auto heavy = std::async(std::launch::async, [&] { return in_flight.acquire(1); });
  EXPECT_EQ(heavy.wait_for(50ms), std::future_status::timeout);
  // Gives back the weight taken by the first acquire, leaving 4 + 1 = 5.
  in_flight.release(6);
  EXPECT_TRUE(heavy.get());
  auto huge = std::async(std::launch::async, [&] { return in_flight.acquire(50); });
  EXPECT_EQ(huge.wait_for(50ms), std::future_status::timeout);
  in_flight.release(4);
  // The item of weight 1 is still in flight, so the one of 50 is not alone yet.
  EXPECT_EQ(huge.wait_for(50ms), std::future_status::timeout);
  in_flight.release(1);
  EXPECT_TRUE(huge.get());  // alone, whatever it weighs
  EXPECT_EQ(in_flight.count(), 1u);
}

TEST(SyncInFlight, SeveralAtOnceWaitUntilAllFit) {
  sync::InFlight in_flight(4);
  ASSERT_TRUE(in_flight.acquire_many(3));
  // 3 + 2 is past the bound of 4. The one free place is not taken early, or the count below would
  // read 4.
  auto two = std::async(std::launch::async, [&] { return in_flight.acquire_many(2); });
  EXPECT_EQ(two.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(in_flight.count(), 3u);  // nothing taken while waiting
  in_flight.release_many(2);
  EXPECT_TRUE(two.get());
  // 3 - 2 + 2: the waiter took both of its places together.
  EXPECT_EQ(in_flight.count(), 3u);
}

// The probes report from their destructors, which run on the dropper's thread. The counter, set
// and mutex are declared outside the inner block so that they outlive the dropper.
TEST(SyncDropper, DropsOnItsOwnThreadAndEverythingBeforeItsEnd) {
  std::atomic<int> dropped{0};
  std::set<std::thread::id> where;
  std::mutex mutex;
  struct Probe {
    std::atomic<int>* dropped;
    std::set<std::thread::id>* where;
    std::mutex* mutex;
    ~Probe() {
      if (!dropped) return;
      const std::lock_guard lock(*mutex);
      where->insert(std::this_thread::get_id());
      ++*dropped;
    }
  };
  {
    sync::Dropper<std::unique_ptr<Probe>> dropper;
    for (int i = 0; i < 100; ++i) dropper.drop(std::unique_ptr<Probe>(new Probe{&dropped, &where, &mutex}));
  }
  // Read right after the dropper's scope, so its destructor must not return before the queue is
  // worked off.
  EXPECT_EQ(dropped, 100);
  EXPECT_EQ(where.count(std::this_thread::get_id()), 0u);
}

}  // namespace
