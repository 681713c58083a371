/*
 * Passes bytes between two threads by circulating a fixed set of buffers through two queues. run()
 * takes a spare buffer, fills it from inner_ and queues it; read() copies out of current_ and,
 * once that is used up, has next_chunk() hand the buffer back and wait for the next one. current_,
 * position_, error_ and ended_ are touched only on the consumer's side, so they need no lock.
 */
#include "platform/stream/background_reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

#include "velmor/bases/sync/thread.hpp"

namespace platform::stream {

BackgroundReader::BackgroundReader(std::unique_ptr<velmor::bases::codec::Reader> inner, std::size_t chunk_size,
                                   std::size_t depth)
    : inner_(std::move(inner)), chunk_size_(std::max<std::size_t>(chunk_size, 1)) {
  std::tie(filled_tx_, filled_rx_) = velmor::bases::sync::channel<Filled>();
  std::tie(spare_tx_, spare_rx_) = velmor::bases::sync::channel<std::vector<std::uint8_t>>();
  // The seeds are empty vectors that run() sizes on first use; by default four circulate, about 4
  // MiB. A depth of 0 becomes 1, as run() could otherwise never start.
  for (std::size_t i = 0; i < std::max<std::size_t>(depth, 1); ++i) spare_tx_.send({});
  thread_ = velmor::bases::sync::spawn("StreamDecode", [this] { run(); });
}

BackgroundReader::~BackgroundReader() {
  // Closing both queues wakes the producer wherever it waits; a read of `inner` runs to its end.
  spare_tx_.close();
  filled_rx_.close();
  thread_.join();
}

void BackgroundReader::run() {
  for (bool at_end = false; !at_end;) {
    std::optional<std::vector<std::uint8_t>> bytes = spare_rx_.receive();
    if (!bytes) break;
    // Fill the chunk piece by piece so that the bytes before a failure still reach the consumer.
    std::size_t filled = 0;
    std::exception_ptr failure;
    try {
      bytes->resize(chunk_size_);
      while (filled < bytes->size()) {
        const std::size_t n = inner_->read(std::span(*bytes).subspan(filled));
        if (n == 0) {
          at_end = true;
          break;
        }
        filled += n;
      }
    } catch (...) {
      failure = std::current_exception();
      at_end = true;
    }
    if (filled > 0 && !filled_tx_.send(Filled{std::move(*bytes), filled, nullptr})) break;
    // Queued after the partial chunk: if inner_ fails after 300 bytes, the consumer gets those 300
    // first.
    if (failure) filled_tx_.send(Filled{{}, 0, failure});
  }
  // The consumer takes what is queued and then sees the end.
  filled_tx_.reset();
}

bool BackgroundReader::next_chunk() {
  // Kept so that later reads throw again instead of taking the closed queue for a normal end.
  if (error_) std::rethrow_exception(error_);
  if (ended_) return false;
  if (!current_.bytes.empty()) spare_tx_.send(std::move(current_.bytes));
  current_ = Filled{};
  position_ = 0;
  std::optional<Filled> item = filled_rx_.receive();
  if (!item) {
    ended_ = true;
    return false;
  }
  if (item->error) {
    error_ = item->error;
    std::rethrow_exception(error_);
  }
  current_ = std::move(*item);
  return true;
}

std::size_t BackgroundReader::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  // Also true before the first chunk, when both are 0.
  if (position_ == current_.size && !next_chunk()) return 0;
  const std::size_t n = std::min(buffer.size(), current_.size - position_);
  std::memcpy(buffer.data(), current_.bytes.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace platform::stream
