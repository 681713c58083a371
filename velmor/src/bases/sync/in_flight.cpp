#include "velmor/bases/sync/in_flight.hpp"

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::sync {

bool InFlight::acquire() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || count_ < bound_; });
  if (closed_) return false;
  ++count_;
  return true;
}

void InFlight::release() {
  {
    const std::lock_guard lock(mutex_);
    if (count_ == 0) internal_failure("Released more items than were in flight");
    --count_;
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
