// The decoder of a cluster's compression: where the on-disk compression byte meets the codecs.
#pragma once

#include <memory>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/common/compression_type.hpp"

namespace velmor::reader::content_pack {

// A decoding reader of the cluster's compression over `compressed` (read in the codec's input
// pieces). A decoder that cannot be set up: format "Lzma compression error" for LZMA, the
// decoder's Io error otherwise. Compression None has no decoder: an internal failure.
std::unique_ptr<bases::codec::Reader> make_cluster_decoder(common::CompressionType compression,
                                                           std::unique_ptr<bases::codec::Reader> compressed);

}  // namespace velmor::reader::content_pack
