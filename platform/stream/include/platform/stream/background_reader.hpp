// Runs a reader on a thread of its own, ahead of its consumer, through a bounded queue of chunks,
// so that decoding overlaps with whatever consumes the decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/sync/channel.hpp"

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
  // A filled chunk, or the inner reader's error (no bytes then).
  struct Filled {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    std::exception_ptr error;
  };

  void run();
  bool next_chunk();

  std::unique_ptr<velmor::bases::codec::Reader> inner_;
  const std::size_t chunk_size_;

  // Bounded by the buffers in circulation: the producer fills only what the consumer handed back.
  velmor::bases::sync::ChannelSender<Filled> filled_tx_;
  velmor::bases::sync::ChannelReceiver<Filled> filled_rx_;
  velmor::bases::sync::ChannelSender<std::vector<std::uint8_t>> spare_tx_;
  velmor::bases::sync::ChannelReceiver<std::vector<std::uint8_t>> spare_rx_;

  Filled current_;
  std::size_t position_ = 0;
  std::exception_ptr error_;
  bool ended_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace platform::stream
