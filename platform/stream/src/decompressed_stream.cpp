#include "platform/stream/decompressed_stream.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/stream/background_reader.hpp"
#include "velmor/bases/codec/decoding_reader.hpp"
#include "velmor/bases/types/error.hpp"

namespace platform::stream {
namespace {

using velmor::bases::codec::Reader;

// The detector's five bytes, then the rest of the input.
class ReplayReader final : public Reader {
 public:
  ReplayReader(std::array<std::uint8_t, detect_size> head, std::unique_ptr<Reader> rest)
      : head_(head), rest_(std::move(rest)) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    if (replayed_ < head_.size()) {
      const std::size_t n = std::min(buffer.size(), head_.size() - replayed_);
      std::memcpy(buffer.data(), head_.data() + replayed_, n);
      replayed_ += n;
      return n;
    }
    return rest_->read(buffer);
  }

 private:
  std::array<std::uint8_t, detect_size> head_;
  std::size_t replayed_ = 0;
  std::unique_ptr<Reader> rest_;
};

}  // namespace

std::unique_ptr<DecompressedStream> DecompressedStream::open(std::unique_ptr<Reader> raw, DecompressOptions options) {
  std::array<std::uint8_t, detect_size> head{};
  const std::size_t got = raw->read_full(head);
  if (got < head.size()) {
    throw velmor::Error(velmor::bases::types::error::IoError::custom(
        ENODATA, "the input is only " + std::to_string(got) + " bytes long, too short for a tar stream"));
  }
  const Compression compression = detect(head);
  std::unique_ptr<Reader> reader = std::make_unique<ReplayReader>(head, std::move(raw));
  const auto codec = decoder_codec(compression);
  if (codec) {
    reader = std::make_unique<velmor::bases::codec::DecodingReader>(std::move(reader),
                                                                     velmor::bases::codec::make_decoder(*codec));
    if (options.background) reader = std::make_unique<BackgroundReader>(std::move(reader));
  }
  return std::unique_ptr<DecompressedStream>(new DecompressedStream(compression, std::move(reader)));
}

DecompressedStream::~DecompressedStream() = default;

std::size_t DecompressedStream::read(std::span<std::uint8_t> buffer) { return reader_->read(buffer); }

void DecompressedStream::finish() {
  if (compression_ == Compression::Plain) return;
  // A decoding reader yields its end only once the compressed stream has ended and been checked.
  std::array<std::uint8_t, 64 * 1024> scratch;
  while (reader_->read(scratch) != 0) {
  }
}

}  // namespace platform::stream
