/*
 * Collects the contents of one cluster and writes the tail that describes them. add_content keeps
 * the readers unread and tracks where each blob ends; serialize_cluster_tail turns those ends into
 * the offsets that follow the header and the two sizes.
 */
#include "velmor/creator/content_pack/cluster.hpp"

#include <algorithm>
#include <limits>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator::content_pack {

ClusterCreator::ClusterCreator(ClusterIdx index, bool compressed) : index_(index), compressed_(compressed) {
  data_.reserve(MAX_BLOBS_PER_CLUSTER);
  offsets_.reserve(MAX_BLOBS_PER_CLUSTER);
}

std::pair<ClusterIdx, BlobIdx> ClusterCreator::add_content(std::unique_ptr<InputReader> content) {
  if (offsets_.size() >= MAX_BLOBS_PER_CLUSTER) {
    bases::internal_failure("A cluster was given more blobs than it can hold");
  }
  const Size size = content->size();
  const Size start = data_size();
  if (size > std::numeric_limits<Size>::max() - start) {
    throw Error::other("A content of " + std::to_string(size) + " bytes overflows its cluster's size");
  }
  const BlobIdx blob(static_cast<std::uint16_t>(offsets_.size()));
  // Stores the blob's end: contents of 10, 20 and 5 bytes give 10, 30 and 35.
  offsets_.push_back(start + size);
  if (const auto* memory = dynamic_cast<const MemoryInputReader*>(content.get())) held_in_memory_ += memory->size();
  data_.push_back(std::move(content));
  return {index_, blob};
}

void serialize_cluster_tail(bases::write::private_::Serializer& ser, common::CompressionType compression,
                            const ClusterCreator& cluster, Size stored_size) {
  // One width serves all the numbers, so it must fit the larger size; compression can make data
  // grow, as from 250 bytes to 260, which takes two bytes.
  const auto width = bases::types::needed_bytes(std::max(stored_size, cluster.data_size()));
  common::ClusterHeader header;
  header.compression = compression;
  header.offset_size = width;
  header.blob_count = bases::types::BlobCount(static_cast<std::uint16_t>(cluster.blob_count()));
  header.serialize(ser);
  ser.write_usized(stored_size, width);
  ser.write_usized(cluster.data_size(), width);
  const auto& offsets = cluster.offsets();
  // The last end is left out because it equals the data size just written. Writing the test as i +
  // 1 keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) ser.write_usized(offsets[i], width);
}

}  // namespace velmor::creator::content_pack
