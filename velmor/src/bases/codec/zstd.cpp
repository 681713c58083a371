#include <zstd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "codec_error.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec {
namespace {

// A context keeps its window buffer (several MiB) from frame to frame: reused, not freed, so each
// cluster decode does not map and fault in a fresh one. Contexts beyond the kept count are freed.
constexpr std::size_t kept_contexts = 8;  // as many as the cluster decode pool runs at once

std::mutex& spare_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<ZSTD_DCtx*>& spare_contexts() {
  static auto* const spare = new std::vector<ZSTD_DCtx*>();  // never freed: used until the process ends
  return *spare;
}

ZSTD_DCtx* take_context() {
  {
    const std::lock_guard lock(spare_mutex());
    auto& spare = spare_contexts();
    if (!spare.empty()) {
      ZSTD_DCtx* ctx = spare.back();
      spare.pop_back();
      return ctx;
    }
  }
  return ZSTD_createDCtx();
}

struct DctxFree {
  void operator()(ZSTD_DCtx* ctx) const {
    // Parameters too: a context kept from an input stream's larger window limit must not carry it to a cluster.
    if (ZSTD_isError(ZSTD_DCtx_reset(ctx, ZSTD_reset_session_and_parameters)) == 0) {
      const std::lock_guard lock(spare_mutex());
      auto& spare = spare_contexts();
      if (spare.size() < kept_contexts) return spare.push_back(ctx);
    }
    ZSTD_freeDCtx(ctx);
  }
};

// Frames follow each other; the stream may end only where a frame ends.
class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(int window_log_max = 0) : ctx_(take_context()) {
    if (!ctx_) detail::fail_setup(Codec::Zstd, "cannot allocate a context");
    if (window_log_max != 0 && ZSTD_isError(ZSTD_DCtx_setParameter(ctx_.get(), ZSTD_d_windowLogMax, window_log_max)))
      detail::fail_setup(Codec::Zstd, "cannot set the window limit");
  }

  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    if (input.empty() && input_ends && at_frame_end_) {
      ended_ = true;
      return {0, 0, true};
    }
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    const std::size_t hint = ZSTD_decompressStream(ctx_.get(), &out, &in);
    if (ZSTD_isError(hint)) detail::fail_corrupt(Codec::Zstd, ZSTD_getErrorName(hint));
    at_frame_end_ = hint == 0;
    Step step{in.pos, out.pos, false};
    if (input_ends && in.pos == in.size && at_frame_end_) ended_ = step.ended = true;
    if (input_ends && step.consumed == 0 && step.produced == 0 && !step.ended) detail::fail_truncated(Codec::Zstd);
    return step;
  }

  Codec codec() const override { return Codec::Zstd; }

 private:
  std::unique_ptr<ZSTD_DCtx, DctxFree> ctx_;
  bool at_frame_end_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_zstd_decoder() { return std::make_unique<ZstdDecoder>(); }
std::unique_ptr<Decoder> make_zstd_decoder(int window_log_max) { return std::make_unique<ZstdDecoder>(window_log_max); }

}  // namespace velmor::bases::codec
