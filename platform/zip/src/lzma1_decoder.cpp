/*
 * Decodes a bare LZMA1 stream through liblzma. The constructor turns the property bytes into
 * filter options, bounds the window and passes on the expected size; decode then feeds the one
 * lzma_stream step by step until liblzma reports the end. That end is remembered in the object, so
 * later steps answer it without touching the stream again.
 */
#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "method_decoders.hpp"
#include "platform/zip/error.hpp"
#include "velmor/bases/codec/stream_buffers.hpp"

namespace platform::zip {

namespace codec = velmor::bases::codec;

namespace {

class Lzma1Decoder final : public codec::Decoder {
 public:
  Lzma1Decoder(std::span<const std::uint8_t> properties, std::uint64_t uncompressed_size) {
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, properties.data(), properties.size()) != LZMA_OK) {
      fail_data("LZMA entry with invalid properties");
    }
    // The dictionary size is clamped between liblzma's minimum and the entry's length: a
    // 70000-byte entry that claims 3 GiB gets 70000, a 100-byte one gets LZMA_DICT_SIZE_MIN.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // No match reaches further back than the entry is long: a window beyond that is never used, yet
    // the decoder would allocate it whole as the properties claim (up to 4 GiB).
    options->dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(options->dict_size, uncompressed_size)));
    // With the size known, liblzma would reject an end marker unless this flag permits one.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The 64-bit size travels in two halves: 0x100000005 gives low 5 and high 1.
    options->ext_size_low = static_cast<std::uint32_t>(uncompressed_size);
    options->ext_size_high = static_cast<std::uint32_t>(uncompressed_size >> 32);
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    const lzma_ret rc = lzma_raw_decoder(&stream_, filters);
    // lzma_properties_decode allocated the options with malloc, as no allocator was given, and the
    // started decoder no longer needs them.
    free(filters[0].options);
    if (rc != LZMA_OK) fail_data("cannot start the LZMA decoder");
  }
  ~Lzma1Decoder() override { lzma_end(&stream_); }
  Lzma1Decoder(const Lzma1Decoder&) = delete;
  Lzma1Decoder& operator=(const Lzma1Decoder&) = delete;

  codec::Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    const lzma_action action = input_ends ? LZMA_FINISH : LZMA_RUN;
    // Finishing, liblzma answers a call without progress with LZMA_OK, and the next one with LZMA_BUF_ERROR.
    for (;;) {
      const codec::BufferRun run =
          codec::run_on_buffers(stream_, input, output, [&] { return lzma_code(&stream_, action); });
      if (run.ret == LZMA_STREAM_END) {
        ended_ = true;
        return {run.consumed, run.produced, true};
      }
      if (run.ret == LZMA_BUF_ERROR && input_ends) fail_data("damaged LZMA stream: unexpected end");
      if (run.ret != LZMA_OK && run.ret != LZMA_BUF_ERROR)
        fail_data("damaged LZMA stream: error " + std::to_string(run.ret));
      // A step without progress goes back to the caller only while more input may come; at the end
      // of input the loop asks again, so a stalled stream reaches LZMA_BUF_ERROR.
      if (run.consumed != 0 || run.produced != 0 || !input_ends) return {run.consumed, run.produced, false};
    }
  }

  std::size_t input_chunk() const override { return method_input_chunk; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<codec::Decoder> make_lzma1_decoder(std::span<const std::uint8_t> properties,
                                                   std::uint64_t uncompressed_size) {
  return std::make_unique<Lzma1Decoder>(properties, uncompressed_size);
}

}  // namespace platform::zip
