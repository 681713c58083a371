#include "platform/stream/background_reader.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>

namespace platform::stream {

BackgroundReader::BackgroundReader(std::unique_ptr<velmor::bases::codec::Reader> inner, std::size_t chunk_size,
                                   std::size_t depth)
    : inner_(std::move(inner)),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      depth_(std::max<std::size_t>(depth, 1)),
      thread_([this] { run(); }) {}

BackgroundReader::~BackgroundReader() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundReader::run() {
  pthread_setname_np(pthread_self(), "StreamDecode");
  for (bool at_end = false; !at_end;) {
    std::vector<std::uint8_t> bytes;
    {
      std::unique_lock lock(mutex_);
      // Bounded: at most `depth` chunks exist, filled or waiting to be.
      changed_.wait(lock, [this] { return stop_ || !spare_.empty() || allocated_ < depth_; });
      if (stop_) break;
      if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
      } else {
        ++allocated_;
      }
    }
    // Fill the chunk piece by piece so that the bytes before a failure still reach the consumer.
    std::size_t filled = 0;
    std::exception_ptr failure;
    try {
      bytes.resize(chunk_size_);
      while (filled < bytes.size()) {
        const std::size_t n = inner_->read(std::span(bytes).subspan(filled));
        if (n == 0) {
          at_end = true;
          break;
        }
        filled += n;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    if (filled > 0) full_.push_back(Chunk{std::move(bytes), filled});
    if (failure) {
      error_ = failure;
      at_end = true;
    }
    done_ = at_end;
    changed_.notify_all();
  }
}

bool BackgroundReader::next_chunk() {
  std::unique_lock lock(mutex_);
  if (!current_.bytes.empty()) {
    spare_.push_back(std::move(current_.bytes));
    current_ = Chunk{};
    position_ = 0;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !full_.empty() || done_; });
  if (full_.empty()) {
    if (error_) std::rethrow_exception(error_);
    return false;
  }
  current_ = std::move(full_.front());
  full_.pop_front();
  position_ = 0;
  return true;
}

std::size_t BackgroundReader::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  if (position_ == current_.size && !next_chunk()) return 0;
  const std::size_t n = std::min(buffer.size(), current_.size - position_);
  std::memcpy(buffer.data(), current_.bytes.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace platform::stream
