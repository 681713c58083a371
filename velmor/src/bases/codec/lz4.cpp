#include <lz4frame.h>

#include <memory>

#include "codec_error.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec {
namespace {

struct DctxFree {
  void operator()(LZ4F_dctx* ctx) const { LZ4F_freeDecompressionContext(ctx); }
};

// Frames follow each other; the stream may end only where a frame ends.
class Lz4Decoder final : public Decoder {
 public:
  Lz4Decoder() {
    LZ4F_dctx* ctx = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION)))
      detail::fail_setup(Codec::Lz4, "cannot allocate a context");
    ctx_.reset(ctx);
  }

  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    if (input.empty() && input_ends && at_frame_end_) {
      ended_ = true;
      return {0, 0, true};
    }
    std::size_t out_size = output.size();
    std::size_t in_size = input.size();
    const std::size_t hint = LZ4F_decompress(ctx_.get(), output.data(), &out_size, input.data(), &in_size, nullptr);
    if (LZ4F_isError(hint)) detail::fail_corrupt(Codec::Lz4, LZ4F_getErrorName(hint));
    at_frame_end_ = hint == 0;
    Step step{in_size, out_size, false};
    if (input_ends && in_size == input.size() && at_frame_end_) ended_ = step.ended = true;
    if (input_ends && step.consumed == 0 && step.produced == 0 && !step.ended) detail::fail_truncated(Codec::Lz4);
    return step;
  }

  Codec codec() const override { return Codec::Lz4; }

 private:
  std::unique_ptr<LZ4F_dctx, DctxFree> ctx_;
  bool at_frame_end_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_lz4_decoder() { return std::make_unique<Lz4Decoder>(); }

}  // namespace velmor::bases::codec
