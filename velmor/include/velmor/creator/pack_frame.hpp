// The steps every pack writer ends with: headers at the front, check, mirrored header.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/creator/pack_data.hpp"

namespace velmor::creator::private_ {

using bases::write::private_::OutStream;

// Reads what a pack's BLAKE3 check covers, from the pack's first byte on.
using CheckedBytes = std::function<std::size_t(std::span<std::uint8_t>)>;

struct PackClosing {
  common::PackKind kind;
  // Where the body ends: the check record goes there.
  bases::types::Offset check_pos;
  std::uint32_t vendor_id = 0;
  // Without it the pack gets the empty check.
  bool blake3_checked = true;
  // What the check reads, with the stream at the pack's first byte; the pack itself when empty.
  CheckedBytes checked_bytes{};
};

struct ClosedPack {
  common::PackHeader header;
  common::CheckInfo check;

  // What the manifest lists of the pack.
  PackData pack_data(bases::types::PackId pack_id) const;
};

// The closing sequence of every pack, on a stream whose first byte is the pack's: the pack header and
// `kind_header` (each with its CRC) at the front, the check record at `check_pos`, then the first
// 64 bytes in reverse order.
ClosedPack close_pack(OutStream& out, const PackClosing& closing,
                      const bases::write::private_::Serializable& kind_header);

}  // namespace velmor::creator::private_
