// A count of work items handed out but not yet done, with an upper bound that the producer waits at.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace velmor::bases::sync {

class InFlight {
 public:
  explicit InFlight(std::size_t bound) : bound_(bound) {}

  // Waits while the count is at the bound; counts one more item. False once closed.
  bool acquire() { return acquire(1); }
  // Waits until n more items fit under the bound (n at most the bound), then counts them at once.
  bool acquire(std::size_t n);
  // One item is done; wakes a waiting producer.
  void release() { release(1); }
  // n items are done.
  void release(std::size_t n);
  // Wakes the producer for good: every later acquire fails.
  void close();
  std::size_t count() const;
  std::size_t bound() const { return bound_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t count_ = 0;
  const std::size_t bound_;
  bool closed_ = false;
};

}  // namespace velmor::bases::sync
