#include "velmor/bases/sync/in_flight.hpp"

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::sync {

bool InFlight::acquire(std::size_t n) {
  if (n > bound_) internal_failure("Acquired more items than the bound allows");
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || count_ + n <= bound_; });
  if (closed_) return false;
  count_ += n;
  return true;
}

void InFlight::release(std::size_t n) {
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
