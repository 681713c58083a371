// Reads a manifest pack for its hash with every record's location field and CRC seen as zeros,
// so the hash does not depend on where the listed packs were written.
#pragma once

#include <span>

#include "velmor/bases/write/out_stream.hpp"

namespace velmor::creator {

class ManifestCheckStream {
 public:
  // `source` stands at the manifest's first byte; records_start is relative to it.
  ManifestCheckStream(bases::write::private_::OutStream& source, bases::types::Offset records_start,
                      std::size_t record_count);

  std::size_t read(std::span<std::uint8_t> buffer);

 private:
  bases::write::private_::OutStream& source_;
  bases::types::Offset position_ = 0;
  bases::types::Offset records_start_;
  bases::types::Offset records_end_;
};

}  // namespace velmor::creator
