/*
 * Decodes LZ4 frames through the lz4frame library, in the form ConcatenatedDecoder expects. One
 * context serves the whole stream: once a frame is complete it is ready for the next, so step()
 * needs no restart of its own.
 */
#include <lz4frame.h>

#include <memory>

#include "codec_error.hpp"
#include "concatenated_decoder.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec {
namespace {

struct DctxFree {
  void operator()(LZ4F_dctx* ctx) const { LZ4F_freeDecompressionContext(ctx); }
};

// Frames follow each other; the stream may end only where a frame ends.
class Lz4Library {
 public:
  static constexpr Codec codec = Codec::Lz4;
  static constexpr bool zero_padding_between = false;

  Lz4Library() {
    LZ4F_dctx* ctx = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION)))
      detail::fail_setup(codec, "cannot allocate a context");
    ctx_.reset(ctx);
  }

  detail::LibraryStep step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    // Both sizes go in as capacities and come back as bytes written and read: with 100 input bytes
    // of which 60 are used, in_size ends as 60.
    std::size_t out_size = output.size();
    std::size_t in_size = input.size();
    const std::size_t hint = LZ4F_decompress(ctx_.get(), output.data(), &out_size, input.data(), &in_size, nullptr);
    if (LZ4F_isError(hint)) detail::fail_corrupt(codec, LZ4F_getErrorName(hint));
    // The hint suggests how much input to supply next; 0 means the frame is fully decoded and
    // flushed, which makes this a point where the stream may end.
    return {in_size, out_size, hint == 0};
  }

 private:
  std::unique_ptr<LZ4F_dctx, DctxFree> ctx_;
};

}  // namespace

std::unique_ptr<Decoder> make_lz4_decoder() { return std::make_unique<detail::ConcatenatedDecoder<Lz4Library>>(); }

}  // namespace velmor::bases::codec
