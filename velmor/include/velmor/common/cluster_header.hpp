// The first four bytes of a cluster tail: compression, offset width, blob count.
#pragma once

#include <cstdint>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"
#include "velmor/common/compression_type.hpp"

namespace velmor::common {

struct ClusterHeader : bases::write::private_::Serializable {
  static constexpr std::size_t size = 4;
  struct Field {
    static constexpr std::size_t compression = 0;
    static constexpr std::size_t offset_size = 1;
    static constexpr std::size_t blob_count = 2;
  };

  CompressionType compression = CompressionType::None;
  bases::types::ByteSize offset_size = bases::types::ByteSize::U1;
  bases::types::BlobCount blob_count;

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace velmor::common
