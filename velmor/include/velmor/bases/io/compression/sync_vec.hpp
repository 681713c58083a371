// The buffer a compressed cluster is decoded into, shared by its decode job and its readers.
//
// The buffer is reserved as anonymous memory whose pages are committed only as they are written,
// so a cluster claiming an absurd size costs nothing until its bytes are really decoded; a size
// that cannot even be reserved is refused when the buffer is made.
//
// A cluster up to `paced_cluster_size` is decoded whole, at once. A larger one is decoded in a
// window that follows its readers: the job goes at most `decode_ahead_bytes` past the furthest
// byte asked for and then parks (its pool thread is free again), and pages more than
// `keep_behind_bytes` below it are given back. A read below the window starts the decoding over
// from the cluster's start, into a fresh buffer. So a cluster of any size holds at most about
// `paced_resident_bytes` in memory.
//
// Reads never block the caller: `when_ready` runs its callback once the bytes are there (at once,
// on the caller's thread, when they already are; otherwise on the decode thread). While the
// callback runs, its bytes stay in place. A job that fails fails every present and later read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::bases::io::compression {

using types::Size;

inline constexpr Size paced_cluster_size = Size{64} << 20;
inline constexpr Size decode_ahead_bytes = Size{16} << 20;
inline constexpr Size keep_behind_bytes = Size{16} << 20;
// Given back in whole huge pages, so at most one more is held on each side.
inline constexpr Size release_granule = Size{2} << 20;
inline constexpr Size paced_resident_bytes = decode_ahead_bytes + keep_behind_bytes + 2 * release_granule;

class DecodeBuffer {
 public:
  // Throws the container error of kind Io when `size` bytes cannot be reserved.
  explicit DecodeBuffer(Size size);
  ~DecodeBuffer();
  DecodeBuffer(const DecodeBuffer&) = delete;
  DecodeBuffer& operator=(const DecodeBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  Size size() const { return size_; }
  // Gives the pages of [begin, end) back; they read as zeros afterwards.
  void release(Size begin, Size end);

 private:
  std::uint8_t* data_ = nullptr;
  Size size_ = 0;
};

// `bytes` points at the asked range, or is null when the decoding failed with `failure`.
using ReadyCallback = std::function<void(const std::uint8_t* bytes, const std::string* failure)>;
using DecoderFactory = std::function<std::unique_ptr<codec::Reader>()>;

class SyncVec : public std::enable_shared_from_this<SyncVec> {
 public:
  // How far a decode job gets before it publishes its bytes and answers its readers.
  static constexpr Size step = 4096;

  // Reserves the buffer and queues the job; `make_decoder` is called for every (re)start.
  static std::shared_ptr<SyncVec> create(DecoderFactory make_decoder, Size size);

  Size size() const { return size_; }
  bool paced() const { return size_ > paced_cluster_size; }
  // [begin, end) with end <= size().
  void when_ready(Size begin, Size end, ReadyCallback done);
  // Waits on the calling thread (never a decode thread) and copies.
  void read_into(Size begin, std::span<std::uint8_t> out);
  // Waits until [0, end) could be read without copying: only for a cluster decoded whole, whose
  // bytes never move. Throws the format error of a failed job.
  const std::uint8_t* wait_whole(Size end);
  // Bytes of the buffer now holding data, for the tests.
  Size resident() const;

  SyncVec(DecoderFactory make_decoder, Size size);  // use create

 private:
  struct Pending {
    Size begin;
    Size end;
    ReadyCallback done;
  };

  void spawn_locked();
  void run();
  // Takes the pending reads that can be answered now, pinning their begins.
  std::vector<Pending> take_ready_locked();
  void answer(std::vector<Pending> ready, const std::shared_ptr<DecodeBuffer>& buffer);
  void fail(std::string message);

  const DecoderFactory make_decoder_;
  const Size size_;
  mutable std::mutex mutex_;
  std::shared_ptr<DecodeBuffer> buffer_;
  // [released_, decoded_) holds the decoded bytes.
  Size released_ = 0;
  Size decoded_ = 0;
  // The furthest end asked for.
  Size demand_ = 0;
  bool running_ = false;
  bool restart_ = false;
  std::optional<std::string> failure_;
  std::multiset<Size> pinned_;
  std::vector<Pending> pending_;
  // Touched only by the running job.
  std::unique_ptr<codec::Reader> decoder_;
};

}  // namespace velmor::bases::io::compression
