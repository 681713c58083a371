// The first four bytes of a cluster tail: compression, offset width, blob count.
#pragma once

#include <cstdint>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/compression_type.hpp"

namespace velmor::common {

namespace record = bases::record;

struct ClusterHeader : record::Serializable<ClusterHeader> {
  static constexpr std::size_t size = 4;

  CompressionType compression = CompressionType::None;
  bases::types::ByteSize offset_size = bases::types::ByteSize::U1;
  // ContentInfo's 12-bit blob index caps a cluster at 4095 blobs, so the count fits easily in the
  // 16 bits stored here.
  bases::types::BlobCount blob_count;

  // The offsets given here, not the member order, fix the byte positions; 1 + 1 + 2 bytes fill all
  // four, leaving none reserved.
  static constexpr auto layout = record::layout<size>(std::tuple{
      record::code(0, &ClusterHeader::compression),
      record::code(1, &ClusterHeader::offset_size),
      record::u16(2, &ClusterHeader::blob_count),
  });
};

}  // namespace velmor::common
