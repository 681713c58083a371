/*
 * Decodes gzip data through zlib's inflate, in the form ConcatenatedDecoder expects. A step
 * reports the bytes used and written and whether a member has just ended; the surrounding loop
 * skips zero padding, starts the next member and detects truncation.
 */
#include <zlib.h>

#include "codec_error.hpp"
#include "concatenated_decoder.hpp"
#include "velmor/bases/codec/decoder.hpp"
#include "velmor/bases/codec/stream_buffers.hpp"

namespace velmor::bases::codec {
namespace {

// 15 is a 32 KiB window, and adding 16 makes inflate accept only the gzip format: with 31, raw
// deflate or zlib-wrapped data is an error.
constexpr int gzip_window_bits = 15 + 16;  // largest window, gzip wrapper only

// Members follow each other; the CRC-32 and length of each are checked by inflate.
class GzipLibrary {
 public:
  static constexpr Codec codec = Codec::Gzip;
  static constexpr bool zero_padding_between = true;

  GzipLibrary() {
    if (inflateInit2(&stream_, gzip_window_bits) != Z_OK) detail::fail_setup(codec, "cannot initialise inflate");
  }
  ~GzipLibrary() { inflateEnd(&stream_); }
  GzipLibrary(const GzipLibrary&) = delete;
  GzipLibrary& operator=(const GzipLibrary&) = delete;

  detail::LibraryStep step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    const BufferRun run = run_on_buffers(stream_, input, output, [&] { return inflate(&stream_, Z_NO_FLUSH); });
    switch (run.ret) {
      case Z_OK:
      // Z_BUF_ERROR is not fatal: inflate could not progress with these buffers. The zero counts
      // let ConcatenatedDecoder decide whether the input was cut short.
      case Z_BUF_ERROR:
        return {run.consumed, run.produced, false};
      case Z_STREAM_END:
        // Prepares for the next member's header while keeping the allocated state.
        inflateReset(&stream_);
        return {run.consumed, run.produced, true};
      case Z_MEM_ERROR:
        detail::fail_setup(codec, "cannot allocate memory");
      default:
        // zlib leaves msg null for some errors, hence the fallback text.
        detail::fail_corrupt(codec, stream_.msg ? stream_.msg : "invalid data");
    }
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::unique_ptr<Decoder> make_gzip_decoder() { return std::make_unique<detail::ConcatenatedDecoder<GzipLibrary>>(); }

}  // namespace velmor::bases::codec
