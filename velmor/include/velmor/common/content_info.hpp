// Where a content lives: cluster index << 12 | blob index, one u32.
#pragma once

#include <cstdint>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::common {

struct ContentInfo : bases::write::private_::Serializable {
  static constexpr std::size_t size = 4;
  static constexpr unsigned blob_bits = 12;
  // 4095 blobs at most in a cluster; cluster indexes below 2^20.
  static constexpr std::uint32_t max_blob_count = (1u << blob_bits) - 1;
  static constexpr std::uint32_t max_cluster_count = 1u << (32 - blob_bits);

  bases::types::ClusterIdx cluster_index;
  bases::types::BlobIdx blob_index;

  ContentInfo() = default;
  ContentInfo(bases::types::ClusterIdx cluster, bases::types::BlobIdx blob)
      : cluster_index(cluster), blob_index(blob) {}
  // Refuses, with a container error, indexes beyond their bits.
  std::uint32_t to_u32() const;
  static ContentInfo from_u32(std::uint32_t value);
  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace velmor::common
