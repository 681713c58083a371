#include <zlib.h>

#include <string>

#include "method_decoders.hpp"
#include "platform/zip/error.hpp"
#include "velmor/bases/codec/stream_buffers.hpp"

namespace platform::zip {

namespace codec = velmor::bases::codec;

namespace {

// One raw deflate stream, through zlib; bytes after its final block are not read.
class RawDeflateDecoder final : public codec::Decoder {
 public:
  RawDeflateDecoder() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) fail_data("cannot start the deflate decoder");
  }
  ~RawDeflateDecoder() override { inflateEnd(&stream_); }
  RawDeflateDecoder(const RawDeflateDecoder&) = delete;
  RawDeflateDecoder& operator=(const RawDeflateDecoder&) = delete;

  // After the final block inflate keeps answering Z_STREAM_END, so an ended step repeats by itself.
  codec::Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    const codec::BufferRun run =
        codec::run_on_buffers(stream_, input, output, [&] { return inflate(&stream_, Z_NO_FLUSH); });
    if (run.ret == Z_STREAM_END) return {run.consumed, run.produced, true};
    if (run.ret != Z_OK && run.ret != Z_BUF_ERROR) {
      fail_data("damaged deflate stream: " +
                (stream_.msg ? std::string(stream_.msg) : "error " + std::to_string(run.ret)));
    }
    // zlib may still hold output for input it has taken: only a call that moves nothing at the end is a truncation.
    if (input_ends && run.consumed == 0 && run.produced == 0) fail_data("damaged deflate stream: unexpected end");
    return {run.consumed, run.produced, false};
  }

  std::size_t input_chunk() const override { return method_input_chunk; }

 private:
  z_stream stream_{};
};

}  // namespace

std::unique_ptr<codec::Decoder> make_raw_deflate_decoder() { return std::make_unique<RawDeflateDecoder>(); }

}  // namespace platform::zip
