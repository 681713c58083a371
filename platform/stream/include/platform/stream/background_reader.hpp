// Runs a reader on a thread of its own, ahead of its consumer, through a bounded queue of chunks,
// so that decoding overlaps with whatever consumes the decoded bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "velmor/bases/codec/reader.hpp"

namespace platform::stream {

class BackgroundReader final : public velmor::bases::codec::Reader {
 public:
  static constexpr std::size_t default_chunk_size = 1024 * 1024;
  static constexpr std::size_t default_depth = 4;

  // From here on `inner` is read on the background thread only, to its end or until destruction.
  explicit BackgroundReader(std::unique_ptr<velmor::bases::codec::Reader> inner,
                            std::size_t chunk_size = default_chunk_size, std::size_t depth = default_depth);
  // Stops the thread and joins it; a read of `inner` in progress is waited for.
  ~BackgroundReader() override;
  BackgroundReader(const BackgroundReader&) = delete;
  BackgroundReader& operator=(const BackgroundReader&) = delete;

  // The bytes of `inner` in order; an error of `inner` is thrown here once the bytes before it are read.
  std::size_t read(std::span<std::uint8_t> buffer) override;

 private:
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
  };

  void run();
  bool next_chunk();

  std::unique_ptr<velmor::bases::codec::Reader> inner_;
  const std::size_t chunk_size_;
  const std::size_t depth_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> full_;                        // decoded, waiting for the consumer
  std::vector<std::vector<std::uint8_t>> spare_;  // consumed, for the producer to refill
  std::size_t allocated_ = 0;
  bool done_ = false;
  bool stop_ = false;
  std::exception_ptr error_;

  Chunk current_;
  std::size_t position_ = 0;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace platform::stream
