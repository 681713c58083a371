#include "velmor/bases/codec/decoder.hpp"

#include <zstd.h>

#include <iterator>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::codec {

// Each codec's factory lives beside its decoder.
std::unique_ptr<Decoder> make_zstd_decoder();
std::unique_ptr<Decoder> make_lz4_decoder();
std::unique_ptr<Decoder> make_lzma_alone_decoder();
std::unique_ptr<Decoder> make_xz_decoder();
std::unique_ptr<Decoder> make_xz_mt_decoder();
std::unique_ptr<Decoder> make_gzip_decoder();
std::unique_ptr<Decoder> make_bzip2_decoder();

namespace {

struct CodecFacts {
  Codec codec;
  std::string_view name;
  std::unique_ptr<Decoder> (*make)();
  std::size_t input_chunk;  // 0 for zstd: its library's own input size
};

// In the order of the enum.
constexpr CodecFacts codecs[] = {
    {Codec::Zstd, "zstd", make_zstd_decoder, 0},
    {Codec::Lz4, "lz4", make_lz4_decoder, 32 * 1024},
    {Codec::LzmaAlone, "lzma", make_lzma_alone_decoder, 8 * 1024},
    {Codec::Xz, "xz", make_xz_decoder, 128 * 1024},
    // The threaded decoder hands whole blocks to its workers: give it large pieces.
    {Codec::XzMt, "xz", make_xz_mt_decoder, 1024 * 1024},
    {Codec::Gzip, "gzip", make_gzip_decoder, 128 * 1024},
    {Codec::Bzip2, "bzip2", make_bzip2_decoder, 128 * 1024},
};

const CodecFacts& facts_of(Codec codec) {
  const auto index = static_cast<std::size_t>(codec);
  if (index >= std::size(codecs) || codecs[index].codec != codec) internal_failure("unknown codec");
  return codecs[index];
}

}  // namespace

std::string_view codec_name(Codec codec) { return facts_of(codec).name; }

std::unique_ptr<Decoder> make_decoder(Codec codec) { return facts_of(codec).make(); }

std::size_t input_chunk_size(Codec codec) {
  const std::size_t chunk = facts_of(codec).input_chunk;
  return chunk != 0 ? chunk : ZSTD_DStreamInSize();
}

}  // namespace velmor::bases::codec
