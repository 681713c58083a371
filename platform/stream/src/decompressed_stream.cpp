#include "platform/stream/decompressed_stream.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "platform/stream/background_reader.hpp"
#include "velmor/bases/codec/decoding_reader.hpp"
#include "velmor/bases/types/error.hpp"

namespace platform::stream {
namespace {

using velmor::bases::codec::Reader;

using Head = std::array<std::uint8_t, detect_size>;

// The detector's bytes (up to five), then the rest of the input, or the error that cut the detector's
// read short: it comes where it would have come without the detector.
class ReplayReader final : public Reader {
 public:
  ReplayReader(Head head, std::size_t size, std::unique_ptr<Reader> rest, std::exception_ptr error = nullptr)
      : head_(head), size_(size), rest_(std::move(rest)), error_(std::move(error)) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    if (replayed_ < size_) {
      const std::size_t n = std::min(buffer.size(), size_ - replayed_);
      std::memcpy(buffer.data(), head_.data() + replayed_, n);
      replayed_ += n;
      return n;
    }
    if (error_) std::rethrow_exception(error_);
    return rest_->read(buffer);
  }

 private:
  Head head_;
  std::size_t size_;
  std::size_t replayed_ = 0;
  std::unique_ptr<Reader> rest_;
  std::exception_ptr error_;
};

// Reads up to a whole head; an error after some bytes is kept for the replay.
std::size_t read_head(Reader& reader, Head& head, std::exception_ptr& error) {
  std::size_t got = 0;
  try {
    while (got < head.size()) {
      const std::size_t n = reader.read(std::span(head).subspan(got));
      if (n == 0) break;
      got += n;
    }
  } catch (...) {
    error = std::current_exception();
  }
  return got;
}

std::unique_ptr<velmor::bases::codec::Decoder> input_decoder(velmor::bases::codec::Codec codec) {
  // Large tars are often compressed with a long window; only the input stream allows one this large.
  if (codec == velmor::bases::codec::Codec::Zstd) {
    return velmor::bases::codec::make_zstd_decoder(velmor::bases::codec::zstd_input_window_log_max);
  }
  return velmor::bases::codec::make_decoder(codec);
}

}  // namespace

std::unique_ptr<DecompressedStream> DecompressedStream::open(std::unique_ptr<Reader> raw, DecompressOptions options) {
  std::array<std::uint8_t, detect_size> head{};
  const std::size_t got = raw->read_full(head);
  if (got < head.size()) {
    throw velmor::Error(velmor::bases::types::error::IoError::custom(
        ENODATA, "the input is only " + std::to_string(got) + " bytes long, too short for a tar stream"));
  }
  const Compression compression = detect(head);
  std::unique_ptr<Reader> reader = std::make_unique<ReplayReader>(head, head.size(), std::move(raw));
  const auto codec = decoder_codec(compression);
  if (!codec && compression != Compression::Plain) {
    throw UnsupportedCompression(std::string(compression_name(compression)) + "-compressed");
  }
  if (codec) {
    reader = std::make_unique<velmor::bases::codec::DecodingReader>(std::move(reader), input_decoder(*codec));
    // A tar compressed twice decodes to another compressed stream. Looked at here, before the background
    // thread, which hands on bytes a whole chunk at a time.
    Head inner{};
    std::exception_ptr error;
    const std::size_t got = read_head(*reader, inner, error);
    const Compression twice = got == inner.size() ? detect(inner) : Compression::Plain;
    if (twice != Compression::Plain) {
      throw UnsupportedCompression("compressed twice (" + std::string(compression_name(twice)) + " inside " +
                                   std::string(compression_name(compression)) + ")");
    }
    reader = std::make_unique<ReplayReader>(inner, got, std::move(reader), std::move(error));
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
