// A count of work items handed out but not yet done, with an upper bound that the producer waits at,
// and their total weight (the memory they hold), with a bound of its own that an item alone may
// exceed, so that no item waits forever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace velmor::bases::sync {

class InFlight {
 public:
  explicit InFlight(std::size_t bound, std::uint64_t weight_bound = UINT64_MAX)
      : bound_(bound), weight_bound_(weight_bound) {}

  // Waits while the count is at the bound or, unless nothing is in flight, while the item's weight
  // would take the total past its bound; counts one more item. False once closed.
  bool acquire(std::uint64_t weight = 0);
  // An item of that weight is done; wakes a waiting producer.
  void release(std::uint64_t weight = 0);
  // Waits until n more items of no weight fit under the bound (n at most the bound), then counts
  // them at once. False once closed.
  bool acquire_many(std::size_t n);
  // n items of no weight are done.
  void release_many(std::size_t n);
  // Wakes the producer for good: every later acquire fails.
  void close();
  std::size_t count() const;
  std::size_t bound() const { return bound_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t count_ = 0;
  std::uint64_t weight_ = 0;
  const std::size_t bound_;
  const std::uint64_t weight_bound_;
  bool closed_ = false;
};

}  // namespace velmor::bases::sync
