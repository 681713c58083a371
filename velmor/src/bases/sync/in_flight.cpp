/*
 * Limits how many items, and how much total weight, are in flight at once. Acquiring blocks until
 * there is room or close is called, after which it returns false; releasing gives the room back
 * and wakes a waiter. Each release must pass the weight its acquire took.
 */
#include "velmor/bases/sync/in_flight.hpp"

#include <algorithm>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::sync {

bool InFlight::acquire(std::uint64_t weight) {
  std::unique_lock lock(mutex_);
  const auto fits = [&] {
    // With nothing in flight any weight is let in, or an item heavier than weight_bound_ would
    // wait forever.
    if (count_ == 0) return true;
    // The min stops the subtraction from wrapping while such an oversized item is held.
    return count_ < bound_ && weight <= weight_bound_ - std::min(weight_, weight_bound_);
  };
  room_.wait(lock, [&] { return closed_ || fits(); });
  if (closed_) return false;
  ++count_;
  weight_ += weight;
  return true;
}

void InFlight::release(std::uint64_t weight) {
  {
    const std::lock_guard lock(mutex_);
    if (count_ == 0 || weight_ < weight) internal_failure("Released more items than were in flight");
    --count_;
    weight_ -= weight;
  }
  room_.notify_one();
}

bool InFlight::acquire_many(std::size_t n) {
  if (n > bound_) internal_failure("Acquired more items than the bound allows");
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || count_ + n <= bound_; });
  if (closed_) return false;
  count_ += n;
  return true;
}

void InFlight::release_many(std::size_t n) {
  {
    const std::lock_guard lock(mutex_);
    if (count_ < n) internal_failure("Released more items than were in flight");
    count_ -= n;
  }
  room_.notify_one();
}

void InFlight::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

std::size_t InFlight::count() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace velmor::bases::sync
