// The steps every pack writer ends with: headers at the front, check, mirrored header.
#pragma once

#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/pack_header.hpp"

namespace velmor::creator::private_ {

using bases::write::private_::OutStream;

// Seeks to the pack's first byte and writes the pack header and the kind header, each with its CRC.
void write_pack_headers(OutStream& out, const common::PackHeader& header,
                        const bases::write::private_::Serializable& kind_header);

// The BLAKE3 check of everything from the pack's first byte to the stream's end.
common::CheckInfo compute_blake3_check(OutStream& out);

// Seeks to the end and writes the check record with its CRC.
void write_check(OutStream& out, const common::CheckInfo& check);

// Reads the first 64 bytes back, reverses them and appends them.
void write_mirrored_header(OutStream& out);

}  // namespace velmor::creator::private_
