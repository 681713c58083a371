// Pulls compressed bytes from a reader (or a span) through a decoder and yields decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "velmor/bases/codec/decoder.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace velmor::bases::codec {

class DecodingReader final : public Reader {
 public:
  // Reads the compressed bytes from `input` in pieces of `chunk` bytes (0: the decoder's own size).
  DecodingReader(std::unique_ptr<Reader> input, std::unique_ptr<Decoder> decoder, std::size_t chunk = 0);
  // Decodes bytes the caller keeps alive, without copying them.
  DecodingReader(std::span<const std::uint8_t> input, std::unique_ptr<Decoder> decoder);

  // Decoded bytes; 0 once the compressed stream has ended. Errors throw velmor::Error.
  std::size_t read(std::span<std::uint8_t> buffer) override;

  // Decodes and drops whatever is left, so the stream's checks are verified to its end.
  void finish();

  bool ended() const { return ended_; }
  // Decoded bytes handed out so far.
  std::uint64_t produced() const { return produced_; }

 private:
  bool refill();

  std::unique_ptr<Reader> input_;
  std::unique_ptr<Decoder> decoder_;
  std::vector<std::uint8_t> buffer_;
  std::span<const std::uint8_t> pending_;
  bool input_ended_ = false;
  bool ended_ = false;
  std::uint64_t produced_ = 0;
};

}  // namespace velmor::bases::codec
