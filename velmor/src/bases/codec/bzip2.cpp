/*
 * Decodes bzip2 data by giving libbzip2's stream object the interface that ConcatenatedDecoder
 * drives. A step passes the caller's buffers to the decompress call and reports the bytes used,
 * the bytes written and whether a stream has just ended. At such an end the state is rebuilt, so
 * the next step can begin another stream.
 */
#include <bzlib.h>

#include <string>

#include "codec_error.hpp"
#include "concatenated_decoder.hpp"
#include "velmor/bases/codec/decoder.hpp"
#include "velmor/bases/codec/stream_buffers.hpp"

namespace velmor::bases::codec {
namespace {

// Streams follow each other (as parallel compressors write them); each stream's CRCs are checked.
class Bzip2Library {
 public:
  static constexpr Codec codec = Codec::Bzip2;
  static constexpr bool zero_padding_between = true;

  Bzip2Library() { start(); }
  ~Bzip2Library() { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Library(const Bzip2Library&) = delete;
  Bzip2Library& operator=(const Bzip2Library&) = delete;

  detail::LibraryStep step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    const BufferRun run = run_on_buffers(stream_, input, output, [&] { return BZ2_bzDecompress(&stream_); });
    switch (run.ret) {
      case BZ_OK:
        return {run.consumed, run.produced, false};
      case BZ_STREAM_END:
        // libbzip2 has no reset call, so the finished state is released and a new one set up. The
        // counts in `run` were taken before start() clears stream_.
        BZ2_bzDecompressEnd(&stream_);
        start();
        return {run.consumed, run.produced, true};
      case BZ_MEM_ERROR:
        detail::fail_setup(codec, "cannot allocate memory");
      case BZ_DATA_ERROR_MAGIC:
        detail::fail_corrupt(codec, "bad stream signature");
      case BZ_DATA_ERROR:
        detail::fail_corrupt(codec, "data integrity error");
      default:
        detail::fail_corrupt(codec, "decoder error " + std::to_string(run.ret));
    }
  }

 private:
  void start() {
    stream_ = bz_stream{};
    // The two zeros ask for no diagnostic output and for the faster algorithm that uses more
    // memory.
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) detail::fail_setup(codec, "cannot initialise");
  }

  bz_stream stream_{};
};

}  // namespace

std::unique_ptr<Decoder> make_bzip2_decoder() { return std::make_unique<detail::ConcatenatedDecoder<Bzip2Library>>(); }

}  // namespace velmor::bases::codec
