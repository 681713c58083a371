// A compressed cluster as a byte source: decoded once, in the background, on the decode pool,
// while readers wait only for the bytes they ask for.
#pragma once

#include <memory>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/compression/sync_vec.hpp"
#include "velmor/bases/io/source.hpp"

namespace velmor::bases::io::compression {

// How far a decode job gets before it publishes its bytes.
inline constexpr Size decode_step = 4096;

// Decodes into the buffer until it is full, publishing every `step` bytes. A decoder error or a
// stream that ends before the buffer is full marks the buffer failed; nothing is thrown.
void decode_to_end(codec::Reader& decoder, SyncVecWr& out, Size step = decode_step);

class SeekableDecoder final : public Source {
 public:
  // Reserves the buffer, queues the decode job on the pool and returns at once.
  static std::shared_ptr<SeekableDecoder> create(std::unique_ptr<codec::Reader> decoder, Size size);

  explicit SeekableDecoder(SyncVecRd reader) : reader_(std::move(reader)) {}  // use create

  Size size() const override { return reader_.size(); }
  // Kind Other "Out of slice" past the end; otherwise waits, then copies.
  void read_exact(Offset offset, std::span<std::uint8_t> buffer) override;
  std::size_t read(Offset offset, std::span<std::uint8_t> buffer) override;
  // A view of the buffer once [begin, end) is decoded; past the end, kind Other
  // "Out of slice. Offset : <end> > Size : <size>". A checked slice is refused.
  Slice get_slice(Range range, bool check) override;
  // This same decoder and the range unchanged; a checked cut is refused.
  CutResult cut(Range range, bool check, bool in_memory) override;
  std::string display() const override { return "SeekableDecoderStream"; }

 private:
  SyncVecRd reader_;
};

}  // namespace velmor::bases::io::compression
