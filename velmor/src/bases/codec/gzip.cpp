#include <zlib.h>

#include <algorithm>
#include <climits>

#include "codec_error.hpp"
#include "member_padding.hpp"
#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec {
namespace {

constexpr int gzip_window_bits = 15 + 16;  // largest window, gzip wrapper only

// Members follow each other; the CRC-32 and length of each are checked by inflate.
class GzipDecoder final : public Decoder {
 public:
  GzipDecoder() {
    if (inflateInit2(&stream_, gzip_window_bits) != Z_OK) detail::fail_setup(Codec::Gzip, "cannot initialise inflate");
  }
  ~GzipDecoder() override { inflateEnd(&stream_); }
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) override {
    if (ended_) return {0, 0, true};
    std::size_t skipped = 0;
    if (!in_member_) {
      skipped = detail::zero_padding(input);
      input = input.subspan(skipped);
      if (input.empty()) {
        ended_ = input_ends;
        return {skipped, 0, ended_};
      }
      in_member_ = true;
    }
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
    stream_.next_out = output.data();
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size(), UINT_MAX));
    const uInt avail_in = stream_.avail_in;
    const uInt avail_out = stream_.avail_out;
    const int ret = inflate(&stream_, Z_NO_FLUSH);
    Step step{skipped + (avail_in - stream_.avail_in), avail_out - stream_.avail_out, false};
    switch (ret) {
      case Z_OK:
      case Z_BUF_ERROR:
        break;
      case Z_STREAM_END:
        in_member_ = false;
        inflateReset(&stream_);
        if (input_ends && stream_.avail_in == 0) ended_ = step.ended = true;
        return step;
      case Z_MEM_ERROR:
        detail::fail_setup(Codec::Gzip, "cannot allocate memory");
      default:
        detail::fail_corrupt(Codec::Gzip, stream_.msg ? stream_.msg : "invalid data");
    }
    if (input_ends && step.consumed == 0 && step.produced == 0) detail::fail_truncated(Codec::Gzip);
    return step;
  }

  Codec codec() const override { return Codec::Gzip; }

 private:
  z_stream stream_{};
  bool in_member_ = true;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_gzip_decoder() { return std::make_unique<GzipDecoder>(); }

}  // namespace velmor::bases::codec
