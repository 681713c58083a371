/*
 * Turns a decoder's steps into a pull-style read. Compressed bytes wait in pending_, which is
 * refilled only once the decoder has used them up, and a read keeps stepping until it has output
 * or the stream ends.
 */
#include "velmor/bases/codec/decoding_reader.hpp"

#include <array>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::codec {

DecodingReader::DecodingReader(std::unique_ptr<Reader> input, std::unique_ptr<Decoder> decoder, std::size_t chunk)
    : input_(std::move(input)), decoder_(std::move(decoder)) {
  buffer_.resize(chunk != 0 ? chunk : decoder_->input_chunk());
}

// input_ stays null here; input_ended_ being true from the start is what keeps read() from calling
// refill(). The caller's bytes are viewed, not copied, so they must outlive the reader.
DecodingReader::DecodingReader(std::span<const std::uint8_t> input, std::unique_ptr<Decoder> decoder)
    : decoder_(std::move(decoder)), pending_(input), input_ended_(true) {}

bool DecodingReader::refill() {
  const std::size_t n = input_->read(buffer_);
  if (n == 0) input_ended_ = true;
  pending_ = std::span<const std::uint8_t>(buffer_.data(), n);
  return n != 0;
}

std::size_t DecodingReader::read(std::span<std::uint8_t> buffer) {
  if (ended_ || buffer.empty()) return 0;
  for (;;) {
    if (pending_.empty() && !input_ended_) refill();
    const Step step = decoder_->decode(pending_, buffer, input_ended_);
    pending_ = pending_.subspan(step.consumed);
    produced_ += step.produced;
    if (step.ended) ended_ = true;
    // A step may use input and yield nothing, as with a header; the loop then goes on, because
    // returning 0 would tell the caller that the data has ended.
    if (step.produced > 0 || ended_) return step.produced;
    // A decoder that takes nothing from what it was given would spin here for ever.
    if (step.consumed == 0 && (!pending_.empty() || input_ended_)) internal_failure("decoder made no progress");
  }
}

// Decodes and discards what is left, so that damage or truncation further on is still thrown.
void DecodingReader::finish() {
  std::array<std::uint8_t, 64 * 1024> scratch;
  while (read(scratch) != 0) {
  }
}

}  // namespace velmor::bases::codec
