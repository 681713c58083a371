// The buffer a compressed cluster is decoded into, shared by its decode job (the writing half)
// and its readers (the reading half).
//
// The buffer is reserved as anonymous memory whose pages are committed only as they are written,
// so a cluster claiming an absurd size costs nothing until its bytes are really decoded; a size
// that cannot even be reserved is refused when the buffer is made. Bytes below the published
// decoded length are final; the job writes only above it. A job that fails marks the progress
// record failed: every present and later wait then throws at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "velmor/bases/types.hpp"

namespace velmor::bases::io::compression {

using types::Size;

class DecodeBuffer {
 public:
  // Throws the container error of kind Io when `size` bytes cannot be reserved.
  explicit DecodeBuffer(Size size);
  ~DecodeBuffer();
  DecodeBuffer(const DecodeBuffer&) = delete;
  DecodeBuffer& operator=(const DecodeBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  Size size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  Size size_ = 0;
};

// The job wakes the readers only once the decoded length reaches the smallest end that one of
// them waits for: a reader of the end of a large cluster is not woken at every step.
struct DecodeProgress {
  std::mutex mutex;
  std::condition_variable changed;
  Size decoded = 0;
  std::optional<std::string> failure;
  std::multiset<Size> waiting_ends;
};

// Owned by the decode job.
class SyncVecWr {
 public:
  SyncVecWr(std::shared_ptr<DecodeBuffer> buffer, std::shared_ptr<DecodeProgress> progress)
      : buffer_(std::move(buffer)), progress_(std::move(progress)) {}

  Size size() const { return buffer_->size(); }
  Size written() const { return written_; }
  // The room after what was written, up to `max` bytes.
  std::span<std::uint8_t> spare(Size max);
  // Counts `n` more bytes written into the spare room.
  void commit(Size n);
  // Makes everything written visible to the readers and wakes them.
  void publish();
  // Wakes every reader with the error for good.
  void fail(std::string message);

 private:
  std::shared_ptr<DecodeBuffer> buffer_;
  std::shared_ptr<DecodeProgress> progress_;
  Size written_ = 0;
};

class SyncVecRd {
 public:
  SyncVecRd(std::shared_ptr<DecodeBuffer> buffer, std::shared_ptr<DecodeProgress> progress)
      : buffer_(std::move(buffer)), progress_(std::move(progress)) {}

  Size size() const { return buffer_->size(); }
  const std::uint8_t* data() const { return buffer_->data(); }
  // Waits until `end` bytes are decoded (end <= size()); returns the decoded length then. Throws
  // the format error of the failed job, at once, when the job has failed.
  Size wait_while(Size end) const;

 private:
  std::shared_ptr<DecodeBuffer> buffer_;
  std::shared_ptr<DecodeProgress> progress_;
};

struct SyncVec {
  SyncVecWr writer;
  SyncVecRd reader;
};

SyncVec create_sync_vec(Size size);

}  // namespace velmor::bases::io::compression
