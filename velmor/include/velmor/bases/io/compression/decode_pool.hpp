// The process-wide pool of eight decode threads ("DecompThread0" to "DecompThread7"). It is made
// on first use and lives until the process ends: its threads are never joined.
#pragma once

#include <cstddef>
#include <functional>

namespace velmor::bases::io::compression {

class DecodePool {
 public:
  static constexpr std::size_t thread_count = 8;

  virtual ~DecodePool() = default;
  // Queues a job; jobs start in the order they were queued, at most eight at a time. A job must
  // not throw (a decode job catches its own failures).
  virtual void spawn(std::function<void()> job) = 0;
};

// Made exactly once, even when several threads ask at the same time.
DecodePool& decompression_pool();

}  // namespace velmor::bases::io::compression
