#include "velmor/bases/codec/decoder.hpp"

#include <zstd.h>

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

std::string_view codec_name(Codec codec) {
  switch (codec) {
    case Codec::Zstd:
      return "zstd";
    case Codec::Lz4:
      return "lz4";
    case Codec::LzmaAlone:
      return "lzma";
    case Codec::Xz:
    case Codec::XzMt:
      return "xz";
    case Codec::Gzip:
      return "gzip";
    case Codec::Bzip2:
      return "bzip2";
  }
  internal_failure("unknown codec");
}

std::unique_ptr<Decoder> make_decoder(Codec codec) {
  switch (codec) {
    case Codec::Zstd:
      return make_zstd_decoder();
    case Codec::Lz4:
      return make_lz4_decoder();
    case Codec::LzmaAlone:
      return make_lzma_alone_decoder();
    case Codec::Xz:
      return make_xz_decoder();
    case Codec::XzMt:
      return make_xz_mt_decoder();
    case Codec::Gzip:
      return make_gzip_decoder();
    case Codec::Bzip2:
      return make_bzip2_decoder();
  }
  internal_failure("unknown codec");
}

std::size_t input_chunk_size(Codec codec) {
  switch (codec) {
    case Codec::Zstd:
      return ZSTD_DStreamInSize();
    case Codec::Lz4:
      return 32 * 1024;
    case Codec::LzmaAlone:
      return 8 * 1024;
    // The threaded decoder hands whole blocks to its workers: give it large pieces.
    case Codec::XzMt:
      return 1024 * 1024;
    case Codec::Xz:
    case Codec::Gzip:
    case Codec::Bzip2:
      return 128 * 1024;
  }
  internal_failure("unknown codec");
}

}  // namespace velmor::bases::codec
