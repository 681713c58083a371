/*
 * Decodes .lzma and .xz data with liblzma, whose own concatenation flag handles successive .xz
 * streams, so ConcatenatedDecoder is not used here. The constructor picks the library decoder for
 * the codec, and the decode step is then the same for all of them: it lends the caller's buffers
 * to the stream, runs it, and turns the remaining space into counts. Truncated input is told apart
 * from corrupt input by the library's result together with `input_ends`.
 */
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "codec_error.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec {
namespace {

std::string_view lzma_message(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      return "cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR:
      return "memory usage limit reached";
    case LZMA_FORMAT_ERROR:
      return "file format not recognized";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_DATA_ERROR:
      return "compressed data is corrupt";
    case LZMA_BUF_ERROR:
      return "unexpected end of input";
    case LZMA_UNSUPPORTED_CHECK:
      return "unsupported integrity check";
    default:
      return "internal error";
  }
}

// liblzma's decoders: the legacy .lzma container and the .xz container, threaded or not.
class LzmaDecoder final : public Decoder {
 public:
  explicit LzmaDecoder(Codec codec) : codec_(codec) {
    lzma_ret ret = LZMA_PROG_ERROR;
    switch (codec) {
      case Codec::LzmaAlone:
        ret = lzma_alone_decoder(&stream_, lzma_alone_memory_limit);
        break;
      case Codec::Xz:
        // UINT64_MAX means no memory limit. LZMA_CONCATENATED makes the decoder go on to a
        // following .xz stream instead of stopping after the first.
        ret = lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED);
        break;
      default: {
        lzma_mt mt{};
        mt.flags = LZMA_CONCATENATED;
        // hardware_concurrency() may return 0 when the count is unknown, and liblzma refuses zero
        // threads.
        mt.threads = std::max(1u, std::thread::hardware_concurrency());
        // Each worker holds a whole block in and out: unbounded, 15 of them took over a GiB.
        mt.memlimit_threading = xz_threading_memory_limit;
        // The threading limit above is soft: liblzma uses fewer threads to stay under it, down to
        // one. This one is the hard limit, left open so that a large block still decodes.
        mt.memlimit_stop = UINT64_MAX;
        ret = lzma_stream_decoder_mt(&stream_, &mt);
        break;
      }
    }
    if (ret != LZMA_OK) detail::fail_setup(codec_, lzma_message(ret));
  }
  ~LzmaDecoder() override { lzma_end(&stream_); }
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;

  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    // The buffers belong to the caller and may differ between calls, so the pointers are set each
    // time. Once `input_ends` has been true, later calls must pass exactly the unconsumed rest,
    // because liblzma rejects a changed input size while finishing.
    stream_.next_in = input.data();
    stream_.avail_in = input.size();
    stream_.next_out = output.data();
    stream_.avail_out = output.size();
    // Concatenated .xz streams end only when told that the input does.
    const lzma_action action = input_ends ? LZMA_FINISH : LZMA_RUN;
    for (;;) {
      const lzma_ret ret = lzma_code(&stream_, action);
      // liblzma counts the avail fields down, so the differences are what was used: 100 input
      // bytes with avail_in left at 30 give consumed = 70.
      const Step step{input.size() - stream_.avail_in, output.size() - stream_.avail_out, ret == LZMA_STREAM_END};
      const bool progress = step.consumed != 0 || step.produced != 0;
      if (ret == LZMA_STREAM_END) {
        ended_ = true;
        return step;
      }
      // LZMA_BUF_ERROR means that repeated calls could make no progress. That is truncation only
      // when no more input will come; otherwise the empty step is returned and the caller supplies
      // more.
      if (ret == LZMA_BUF_ERROR && input_ends) detail::fail_truncated(codec_);
      if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) detail::fail_corrupt(codec_, lzma_message(ret));
      // While finishing, a call without progress is followed by one that reports the truncation.
      if (progress || !input_ends) return step;
    }
  }

  std::size_t input_chunk() const override { return input_chunk_size(codec_); }

 private:
  Codec codec_;
  // liblzma requires this initial value before the first decoder setup call.
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_lzma_alone_decoder() { return std::make_unique<LzmaDecoder>(Codec::LzmaAlone); }
std::unique_ptr<Decoder> make_xz_decoder() { return std::make_unique<LzmaDecoder>(Codec::Xz); }
std::unique_ptr<Decoder> make_xz_mt_decoder() { return std::make_unique<LzmaDecoder>(Codec::XzMt); }

}  // namespace velmor::bases::codec
