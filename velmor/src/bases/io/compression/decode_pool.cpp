#include "velmor/bases/io/compression/decode_pool.hpp"

#include <optional>
#include <string>

#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/thread.hpp"

namespace velmor::bases::io::compression {
namespace {

using Job = std::function<void()>;

class FixedPool final : public DecodePool {
 public:
  FixedPool() {
    auto [sender, receiver] = bases::sync::queue<Job>();
    jobs_ = std::move(sender);
    for (std::size_t i = 0; i < thread_count; ++i) {
      // Detached on purpose: the pool lives as long as the process.
      bases::sync::spawn("DecompThread" + std::to_string(i), [jobs = receiver.clone()]() mutable {
        while (std::optional<Job> job = jobs.receive()) (*job)();
      }).detach();
    }
  }

  // From any thread: sending only takes the queue's own lock.
  void spawn(Job job) override { jobs_.send(std::move(job)); }

 private:
  bases::sync::QueueSender<Job> jobs_;
};

}  // namespace

DecodePool& decompression_pool() {
  // Never destroyed: its threads outlive every static destructor.
  static DecodePool* const pool = new FixedPool();
  return *pool;
}

}  // namespace velmor::bases::io::compression
