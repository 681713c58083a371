#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "codec_error.hpp"
#include "member_padding.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec {
namespace {

// Streams follow each other (as parallel compressors write them); each stream's CRCs are checked.
class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    std::size_t skipped = 0;
    if (!in_stream_) {
      skipped = detail::zero_padding(input);
      input = input.subspan(skipped);
      if (input.empty()) {
        ended_ = input_ends;
        return {skipped, 0, ended_};
      }
      in_stream_ = true;
    }
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(input.size(), UINT_MAX));
    stream_.next_out = reinterpret_cast<char*>(output.data());
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(output.size(), UINT_MAX));
    const unsigned avail_in = stream_.avail_in;
    const unsigned avail_out = stream_.avail_out;
    const int ret = BZ2_bzDecompress(&stream_);
    Step step{skipped + (avail_in - stream_.avail_in), avail_out - stream_.avail_out, false};
    switch (ret) {
      case BZ_OK:
        break;
      case BZ_STREAM_END: {
        const bool rest_empty = stream_.avail_in == 0;
        BZ2_bzDecompressEnd(&stream_);
        start();
        in_stream_ = false;
        if (input_ends && rest_empty) ended_ = step.ended = true;
        return step;
      }
      case BZ_MEM_ERROR:
        detail::fail_setup(Codec::Bzip2, "cannot allocate memory");
      case BZ_DATA_ERROR_MAGIC:
        detail::fail_corrupt(Codec::Bzip2, "bad stream signature");
      case BZ_DATA_ERROR:
        detail::fail_corrupt(Codec::Bzip2, "data integrity error");
      default:
        detail::fail_corrupt(Codec::Bzip2, "decoder error " + std::to_string(ret));
    }
    if (input_ends && step.consumed == 0 && step.produced == 0) detail::fail_truncated(Codec::Bzip2);
    return step;
  }

  Codec codec() const override { return Codec::Bzip2; }

 private:
  void start() {
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) detail::fail_setup(Codec::Bzip2, "cannot initialise");
  }

  bz_stream stream_{};
  bool in_stream_ = true;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_bzip2_decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace velmor::bases::codec
