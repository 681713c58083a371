#include "velmor/bases/io/compression/decode_pool.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::io::compression {
namespace {

class FixedPool final : public DecodePool {
 public:
  FixedPool() {
    for (std::size_t i = 0; i < thread_count; ++i) {
      // Detached on purpose: the pool lives as long as the process.
      std::thread([this, i] { run(i); }).detach();
    }
  }

  void spawn(std::function<void()> job) override {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void run(std::size_t index) {
    const std::string name = "DecompThread" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace

DecodePool& decompression_pool() {
  // Never destroyed: its threads outlive every static destructor.
  static DecodePool* const pool = new FixedPool();
  return *pool;
}

}  // namespace velmor::bases::io::compression
