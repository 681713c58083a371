/*
 * Replays a written manifest for hashing, with the part of each pack record after its hashed
 * prefix replaced by zeros. Each read stops at the next boundary between hashed and masked bytes,
 * so one call is wholly one or the other. position_ is counted here, so the source must start in
 * step with it and not be moved between reads.
 */
#include "velmor/creator/manifest_check_stream.hpp"

#include <algorithm>

#include "velmor/common/pack_info.hpp"

namespace velmor::creator {

using common::PackInfo;

ManifestCheckStream::ManifestCheckStream(bases::write::private_::OutStream& source, bases::types::Offset records_start,
                                         std::size_t record_count)
    : source_(source), records_start_(records_start), records_end_(records_start + PackInfo::stride * record_count) {}

std::size_t ManifestCheckStream::read(std::span<std::uint8_t> buffer) {
  std::size_t want = buffer.size();
  bool mask = false;
  if (position_ < records_start_) {
    want = static_cast<std::size_t>(std::min<bases::types::Offset>(want, records_start_ - position_));
  } else if (position_ < records_end_) {
    const std::size_t in_record = static_cast<std::size_t>((position_ - records_start_) % PackInfo::stride);
    if (in_record < PackInfo::hashed_prefix_size) {
      want = std::min(want, PackInfo::hashed_prefix_size - in_record);
    } else {
      want = std::min(want, PackInfo::stride - in_record);
      mask = true;
    }
  }
  const std::size_t n = source_.read(buffer.first(want));
  if (mask) std::fill_n(buffer.begin(), n, 0);
  position_ += n;
  return n;
}

}  // namespace velmor::creator
