// An input stream with its compression detected and undone: what the tar reader reads.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/stream/detect.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace platform::stream {

struct DecompressOptions {
  // Decode on a background thread, ahead of the consumer. The raw input is then read on that thread.
  bool background = true;
};

// An input that is compressed in a way no decoder here undoes: a method without a decoder, or twice.
// The message reads "the input is " and the description.
class UnsupportedCompression : public std::runtime_error {
 public:
  // "lz4-compressed", "compressed twice (gzip inside gzip)".
  explicit UnsupportedCompression(std::string description)
      : std::runtime_error("the input is " + description), description_(std::move(description)) {}
  const std::string& description() const { return description_; }

 private:
  std::string description_;
};

class DecompressedStream final : public velmor::bases::codec::Reader {
 public:
  // Reads exactly the first five bytes of `raw` and chooses the decoder by them; those bytes are
  // then replayed ahead of the rest. An input shorter than five bytes is an Io error. A compression
  // without a decoder, and decoded bytes that start like a compressed stream again, throw
  // UnsupportedCompression.
  static std::unique_ptr<DecompressedStream> open(std::unique_ptr<velmor::bases::codec::Reader> raw,
                                                  DecompressOptions options = {});
  ~DecompressedStream() override;

  Compression compression() const { return compression_; }

  // Decoded bytes; 0 at the end. Corrupt data and read failures throw velmor::Error of kind Io.
  std::size_t read(std::span<std::uint8_t> buffer) override;

  // For a compressed input: decodes the rest to the end of its last stream, so that every
  // integrity check (gzip CRC, xz check, zstd and bzip2 checksums) is verified; a mismatch throws.
  // A plain input is left unread.
  void finish();

 private:
  DecompressedStream(Compression compression, std::unique_ptr<velmor::bases::codec::Reader> reader)
      : compression_(compression), reader_(std::move(reader)) {}

  Compression compression_;
  std::unique_ptr<velmor::bases::codec::Reader> reader_;
};

}  // namespace platform::stream
