#include <zstd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "codec_error.hpp"
#include "concatenated_decoder.hpp"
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
class ZstdLibrary {
 public:
  static constexpr Codec codec = Codec::Zstd;
  static constexpr bool zero_padding_between = false;

  explicit ZstdLibrary(int window_log_max = 0) : ctx_(take_context()) {
    if (!ctx_) detail::fail_setup(codec, "cannot allocate a context");
    if (window_log_max != 0 && ZSTD_isError(ZSTD_DCtx_setParameter(ctx_.get(), ZSTD_d_windowLogMax, window_log_max)))
      detail::fail_setup(codec, "cannot set the window limit");
  }

  detail::LibraryStep step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    const std::size_t hint = ZSTD_decompressStream(ctx_.get(), &out, &in);
    if (ZSTD_isError(hint)) detail::fail_corrupt(codec, ZSTD_getErrorName(hint));
    return {in.pos, out.pos, hint == 0};
  }

 private:
  std::unique_ptr<ZSTD_DCtx, DctxFree> ctx_;
};

using ZstdDecoder = detail::ConcatenatedDecoder<ZstdLibrary>;

}  // namespace

std::unique_ptr<Decoder> make_zstd_decoder() { return std::make_unique<ZstdDecoder>(); }
std::unique_ptr<Decoder> make_zstd_decoder(int window_log_max) { return std::make_unique<ZstdDecoder>(window_log_max); }

}  // namespace velmor::bases::codec
