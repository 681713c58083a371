#include "velmor/bases/io/compression/sync_vec.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <limits>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/io/compression/decode_pool.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io::compression {
namespace {

constexpr const char* failure_prefix = "Damaged compressed cluster: ";

// What an empty range points at: a buffer of size 0 has no data.
constexpr std::uint8_t no_bytes = 0;

void unpin(std::multiset<Size>& pinned, Size begin) {
  const auto it = pinned.find(begin);
  if (it != pinned.end()) pinned.erase(it);
}

}  // namespace

DecodeBuffer::DecodeBuffer(Size size) : size_(size) {
  if (size == 0) return;
  if (size > std::numeric_limits<std::size_t>::max() / 2) throw Error::io_errno(ENOMEM);
  // Reserved, not committed: a page costs memory only once the job writes it.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw Error::io_errno(errno);
  data_ = static_cast<std::uint8_t*>(p);
  // Huge pages where the kernel offers them: a few faults per cluster rather than one per 4 KiB.
  // Still committed only as the job writes; a refusal leaves ordinary pages.
  ::madvise(p, static_cast<std::size_t>(size), MADV_HUGEPAGE);
}

DecodeBuffer::~DecodeBuffer() {
  if (data_ != nullptr) ::munmap(data_, static_cast<std::size_t>(size_));
}

void DecodeBuffer::release(Size begin, Size end) {
  if (begin >= end || end > size_) return;
  ::madvise(data_ + begin, static_cast<std::size_t>(end - begin), MADV_DONTNEED);
}

std::shared_ptr<SyncVec> SyncVec::create(DecoderFactory make_decoder, Size size) {
  auto vec = std::make_shared<SyncVec>(std::move(make_decoder), size);
  const std::lock_guard lock(vec->mutex_);
  vec->spawn_locked();
  return vec;
}

SyncVec::SyncVec(DecoderFactory make_decoder, Size size)
    : make_decoder_(std::move(make_decoder)), size_(size), buffer_(std::make_shared<DecodeBuffer>(size)) {}

void SyncVec::spawn_locked() {
  running_ = true;
  // The job holds the vector: a cluster decoded whole is decoded to its end even when every
  // reader is gone; a paced one parks and lets go.
  decompression_pool().spawn([self = shared_from_this()] { self->run(); });
}

void SyncVec::run() {
  for (;;) {
    std::shared_ptr<DecodeBuffer> buffer;
    Size at = 0;
    bool fresh = false;
    try {
      const std::lock_guard lock(mutex_);
      if (failure_) {
        running_ = false;
        return;
      }
      if (restart_) {
        restart_ = false;
        // Readers still copying from the old buffer keep it until they are done.
        buffer_ = std::make_shared<DecodeBuffer>(size_);
        released_ = 0;
        decoded_ = 0;
        // The old furthest read is no longer asked for: go only as far as the reads that wait.
        demand_ = 0;
        for (const auto& p : pending_) demand_ = std::max(demand_, p.end);
        fresh = true;
      }
      const Size target = paced() ? std::min(size_, demand_ + decode_ahead_bytes) : size_;
      if (decoded_ >= target) {
        running_ = false;
        return;
      }
      buffer = buffer_;
      at = decoded_;
    } catch (const std::exception& e) {
      fail(std::string(failure_prefix) + e.what());
      return;
    }

    const Size want = std::min(step, size_ - at);
    try {
      if (fresh) decoder_.reset();
      if (!decoder_) decoder_ = make_decoder_();
      Size got = 0;
      while (got < want) {
        const std::size_t n = decoder_->read(std::span<std::uint8_t>(buffer->data() + at + got, want - got));
        if (n == 0) break;
        got += n;
      }
      if (got < want) {
        // The partial step is not published: its readers get the failure, not short data.
        fail(std::string(failure_prefix) + "the stream ends after " + std::to_string(at + got) + " of " +
             std::to_string(size_) + " bytes");
        return;
      }
    } catch (const std::exception& e) {
      fail(std::string(failure_prefix) + e.what());
      return;
    }

    std::vector<Pending> ready;
    Size release_from = 0;
    Size release_to = 0;
    {
      const std::lock_guard lock(mutex_);
      decoded_ = at + want;
      if (paced()) {
        const Size reached = std::min(demand_, decoded_);
        Size target = reached > keep_behind_bytes ? reached - keep_behind_bytes : 0;
        if (!pinned_.empty()) target = std::min(target, *pinned_.begin());
        for (const auto& p : pending_) target = std::min(target, p.begin);
        target -= target % release_granule;
        if (target > released_) {
          release_from = released_;
          release_to = target;
          released_ = target;
        }
      }
      ready = take_ready_locked();
    }
    buffer->release(release_from, release_to);
    answer(std::move(ready), buffer);
  }
}

std::vector<SyncVec::Pending> SyncVec::take_ready_locked() {
  std::vector<Pending> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->begin >= released_ && it->end <= decoded_) {
      pinned_.insert(it->begin);
      ready.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return ready;
}

void SyncVec::answer(std::vector<Pending> ready, const std::shared_ptr<DecodeBuffer>& buffer) {
  if (ready.empty()) return;
  for (auto& p : ready) {
    const std::uint8_t* bytes = buffer->data() == nullptr ? &no_bytes : buffer->data() + p.begin;
    try {
      p.done(bytes, nullptr);
    } catch (...) {
      // A callback must not throw; one that does loses its own answer only.
    }
  }
  const std::lock_guard lock(mutex_);
  for (const auto& p : ready) unpin(pinned_, p.begin);
}

void SyncVec::fail(std::string message) {
  std::vector<Pending> waiting;
  {
    const std::lock_guard lock(mutex_);
    failure_ = message;
    running_ = false;
    waiting.swap(pending_);
  }
  for (auto& p : waiting) {
    try {
      p.done(nullptr, &message);
    } catch (...) {
    }
  }
}

void SyncVec::when_ready(Size begin, Size end, ReadyCallback done) {
  if (begin > end || end > size_) internal_failure("decode range outside the cluster");
  std::shared_ptr<DecodeBuffer> buffer;
  std::optional<std::string> failure;
  {
    const std::lock_guard lock(mutex_);
    if (failure_) {
      failure = failure_;
    } else {
      demand_ = std::max(demand_, end);
      if (begin >= released_ && end <= decoded_) {
        pinned_.insert(begin);
        buffer = buffer_;
      } else {
        if (begin < released_) restart_ = true;
        pending_.push_back(Pending{begin, end, std::move(done)});
      }
      // A parked job goes on once its readers come within half its lead.
      const Size wanted = paced() ? std::min(size_, demand_ + decode_ahead_bytes / 2) : size_;
      if (!running_ && (restart_ || !pending_.empty() || decoded_ < wanted)) spawn_locked();
    }
  }
  if (failure) {
    done(nullptr, &*failure);
    return;
  }
  if (!buffer) return;
  done(buffer->data() == nullptr ? &no_bytes : buffer->data() + begin, nullptr);
  const std::lock_guard lock(mutex_);
  unpin(pinned_, begin);
}

void SyncVec::read_into(Size begin, std::span<std::uint8_t> out) {
  std::promise<std::optional<std::string>> result;
  when_ready(begin, begin + out.size(), [&](const std::uint8_t* bytes, const std::string* failure) {
    if (failure) {
      result.set_value(*failure);
      return;
    }
    if (!out.empty()) std::copy_n(bytes, out.size(), out.data());
    result.set_value(std::nullopt);
  });
  if (auto failure = result.get_future().get()) throw Error::format(*failure);
}

const std::uint8_t* SyncVec::wait_whole(Size end) {
  if (paced()) internal_failure("a paced cluster has no fixed bytes");
  std::promise<std::optional<std::string>> result;
  when_ready(0, end, [&](const std::uint8_t*, const std::string* failure) {
    result.set_value(failure ? std::optional<std::string>(*failure) : std::nullopt);
  });
  if (auto failure = result.get_future().get()) throw Error::format(*failure);
  // Decoded whole, the buffer is never replaced.
  const std::lock_guard lock(mutex_);
  return buffer_->data();
}

Size SyncVec::resident() const {
  const std::lock_guard lock(mutex_);
  return decoded_ - released_;
}

}  // namespace velmor::bases::io::compression
