// The feed-and-drain loop of the codecs whose files are frames or members one after the other
// (zstd, LZ4, gzip, bzip2): the library call is the only part that differs between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "codec_error.hpp"
#include "member_padding.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec::detail {

// What one call into a codec's library did.
struct LibraryStep {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool at_boundary = false;  // a frame or member has just ended, and the next may start
};

// `Library` holds the codec's state and provides:
//   static constexpr Codec codec;
//   static constexpr bool zero_padding_between;  // zero bytes between members are tape padding
//   LibraryStep step(input, output);              // errors throw; restarts itself at a member's end
template <class Library>
class ConcatenatedDecoder final : public Decoder {
 public:
  template <class... Args>
  explicit ConcatenatedDecoder(Args&&... args) : library_(std::forward<Args>(args)...) {}
  ConcatenatedDecoder(const ConcatenatedDecoder&) = delete;
  ConcatenatedDecoder& operator=(const ConcatenatedDecoder&) = delete;

  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    std::size_t skipped = 0;
    if (at_boundary_) {
      if constexpr (Library::zero_padding_between) {
        skipped = zero_padding(input);
        input = input.subspan(skipped);
      }
      // The stream may end only here, where a frame or member ends.
      if (input.empty()) {
        ended_ = input_ends;
        return {skipped, 0, ended_};
      }
    }
    const LibraryStep done = library_.step(input, output);
    at_boundary_ = done.at_boundary;
    Step step{skipped + done.consumed, done.produced, false};
    if (input_ends && at_boundary_ && done.consumed == input.size()) ended_ = step.ended = true;
    if (input_ends && step.consumed == 0 && step.produced == 0 && !at_boundary_) fail_truncated(Library::codec);
    return step;
  }

  std::size_t input_chunk() const override { return input_chunk_size(Library::codec); }

 private:
  Library library_;
  bool at_boundary_ = false;
  bool ended_ = false;
};

}  // namespace velmor::bases::codec::detail
