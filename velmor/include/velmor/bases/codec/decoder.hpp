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
  XzMt,       // the same on up to hardware-thread-count workers, as many as xz_threading_memory_limit holds
  Gzip,       // every member of a gzip file
  Bzip2,      // every stream of a bzip2 file
};

std::string_view codec_name(Codec codec);

// The memory limit of the legacy LZMA decoder.
inline constexpr std::uint64_t lzma_alone_memory_limit = 128u << 20;
// What the threaded xz decoder's workers may take together; past it, fewer of them run.
inline constexpr std::uint64_t xz_threading_memory_limit = 512u << 20;
// The largest zstd window of an input stream (`zstd --long=31`); clusters keep the library's default.
inline constexpr int zstd_input_window_log_max = 31;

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

  // The input piece a reader of this decoder should pull at a time.
  virtual std::size_t input_chunk() const = 0;
};

std::unique_ptr<Decoder> make_decoder(Codec codec);
// A zstd decoder that accepts windows up to 2^window_log_max bytes.
std::unique_ptr<Decoder> make_zstd_decoder(int window_log_max);

// The input piece a reader of this codec should pull at a time.
std::size_t input_chunk_size(Codec codec);

}  // namespace velmor::bases::codec
