// The data block of a directory-pack store: the bytes that end 4 bytes (their CRC) before the
// store's tail, moved into memory and verified once.
#pragma once

#include "velmor/bases/parse/reader.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::reader::directory_pack {

// `size` bytes before the tail at `tail_offset` in `pack`. A block that would start before the
// pack is the format error "<what> data (<size>) lies before its pack" at `tail_offset`.
bases::parse::CheckReader store_data(const bases::parse::Reader& pack, bases::types::Offset tail_offset,
                                     bases::types::Size size, const char* what);

}  // namespace velmor::reader::directory_pack
