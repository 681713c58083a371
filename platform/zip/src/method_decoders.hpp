// The decoders of the zip methods that no codec of velmor reads: raw deflate, and zip's LZMA after
// its header. Both run under velmor's DecodingReader; their errors are the zip reader's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "velmor/bases/codec/decoder.hpp"

namespace platform::zip {

// The compressed bytes pulled at a time by either decoder.
inline constexpr std::size_t method_input_chunk = 64 * 1024;

std::unique_ptr<velmor::bases::codec::Decoder> make_raw_deflate_decoder();

// A raw LZMA1 stream with these (5 bytes of) properties that ends at `uncompressed_size` or with an
// end marker.
std::unique_ptr<velmor::bases::codec::Decoder> make_lzma1_decoder(std::span<const std::uint8_t> properties,
                                                                  std::uint64_t uncompressed_size);

}  // namespace platform::zip
