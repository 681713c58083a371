// Streaming decoders of every compression the system reads, all of one shape:
// feed compressed bytes, take decoded bytes, learn when the compressed stream ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace velmor::bases::codec {

enum class Codec {
  Zstd,       // every frame of the input, one after the other
  Lz4,        // LZ4 frame format, every frame of the input
  LzmaAlone,  // the legacy .lzma container, one stream, 128 MiB memory limit
  Xz,         // every stream of an .xz file, single-threaded
  XzMt,       // the same on hardware-thread-count workers, no memory limit
  Gzip,       // every member of a gzip file
  Bzip2,      // every stream of a bzip2 file
};

std::string_view codec_name(Codec codec);

// The memory limit of the legacy LZMA decoder.
inline constexpr std::uint64_t lzma_alone_memory_limit = 128u << 20;

struct Step {
  std::size_t consumed = 0;  // input bytes taken
  std::size_t produced = 0;  // output bytes written
  bool ended = false;        // the compressed stream is complete; nothing more comes out
};

class Decoder {
 public:
  virtual ~Decoder() = default;

  // Decodes from `input` into `output`. `input_ends` says that nothing follows `input`.
  // A step with nothing consumed, nothing produced and not ended asks for more input; it never
  // happens with `input_ends`: an input that stops inside a stream is an error then.
  // Corrupt or truncated data throws velmor::Error of kind Io with the decoder's message.
  // After `ended`, further calls return an ended step and take nothing.
  virtual Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool input_ends) = 0;

  virtual Codec codec() const = 0;
};

std::unique_ptr<Decoder> make_decoder(Codec codec);

// The input piece a reader of this codec should pull at a time.
std::size_t input_chunk_size(Codec codec);

}  // namespace velmor::bases::codec
