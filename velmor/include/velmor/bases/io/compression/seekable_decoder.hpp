// A compressed cluster as a byte source: decoded once, in the background, on the decode pool,
// while readers wait only for the bytes they ask for.
#pragma once

#include <memory>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/compression/sync_vec.hpp"
#include "velmor/bases/io/source.hpp"

namespace velmor::bases::io::compression {

class SeekableDecoder final : public Source {
 public:
  // Reserves the buffer, queues the decode job on the pool and returns at once. The factory is
  // called again whenever a read goes below the window of a paced cluster.
  static std::shared_ptr<SeekableDecoder> create(DecoderFactory make_decoder, Size size);
  // One decoder, never restarted: for clusters decoded whole.
  static std::shared_ptr<SeekableDecoder> create(std::unique_ptr<codec::Reader> decoder, Size size);

  explicit SeekableDecoder(std::shared_ptr<SyncVec> vec) : vec_(std::move(vec)) {}  // use create

  Size size() const override { return vec_->size(); }
  // Kind Other "Out of slice" past the end; otherwise waits, then copies.
  void read_exact(Offset offset, std::span<std::uint8_t> buffer) override;
  std::size_t read(Offset offset, std::span<std::uint8_t> buffer) override;
  // The bytes once [begin, end) is decoded: a view of a cluster decoded whole, a copy otherwise;
  // past the end, kind Other "Out of slice. Offset : <end> > Size : <size>". A checked slice is
  // refused.
  Slice get_slice(Range range, bool check) override;
  // This same decoder and the range unchanged; a checked cut is refused.
  CutResult cut(Range range, bool check, bool in_memory) override;
  std::string display() const override { return "SeekableDecoderStream"; }

  // Never waits: `done` runs once [begin, end) is decoded or the decoding failed (see SyncVec).
  // The range must lie inside the cluster.
  void when_ready(Range range, ReadyCallback done) { vec_->when_ready(range.begin, range.end, std::move(done)); }

 private:
  std::shared_ptr<SyncVec> vec_;
};

}  // namespace velmor::bases::io::compression
