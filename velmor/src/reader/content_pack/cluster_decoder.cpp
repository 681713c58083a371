/*
 * Wraps a compressed byte stream in the decoding reader that matches the cluster's compression
 * type.
 */
#include "velmor/reader/content_pack/cluster_decoder.hpp"

#include "velmor/bases/codec/decoder.hpp"
#include "velmor/bases/codec/decoding_reader.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::reader::content_pack {

namespace codec = bases::codec;

std::unique_ptr<codec::Reader> make_cluster_decoder(common::CompressionType compression,
                                                    std::unique_ptr<codec::Reader> compressed) {
  switch (compression) {
    case common::CompressionType::Lz4:
      return std::make_unique<codec::DecodingReader>(std::move(compressed), codec::make_decoder(codec::Codec::Lz4));
    case common::CompressionType::Zstd:
      return std::make_unique<codec::DecodingReader>(std::move(compressed), codec::make_decoder(codec::Codec::Zstd));
    case common::CompressionType::Lzma: {
      std::unique_ptr<codec::Decoder> decoder;
      // Only a failure to create the decoder is turned into this format error. Errors raised
      // later, while the data is being read, pass through the returned reader unchanged.
      try {
        decoder = codec::make_decoder(codec::Codec::LzmaAlone);
      } catch (const Error&) {
        throw Error::format("Lzma compression error");
      }
      return std::make_unique<codec::DecodingReader>(std::move(compressed), std::move(decoder));
    }
    case common::CompressionType::None:
      break;
  }
  // Callers must not ask for a decoder for a raw cluster. Cluster::start_decoding returns early
  // for those, so it does not get here with None.
  bases::internal_failure("a cluster without compression has no decoder");
}

}  // namespace velmor::reader::content_pack
