// A cluster being filled, and its tail record.
//
// On disk a cluster is its data (raw: the blobs back to back; compressed: the encoder's output),
// then the tail, then the tail's CRC-32. The tail, with n blobs and offset width w:
//   0      1       compression (CompressionType)
//   1      1       offset width w (1..8)
//   2      2       blob count n (u16)
//   4      w       stored size: the length of the data part
//   4+w    w       uncompressed size: the blobs' total length
//   4+2w   w(n-1)  end offsets of blobs 0..n-2 in the uncompressed data
// w is the smallest width holding both sizes. The cluster pointer locates the tail.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"
#include "velmor/common/cluster_header.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/input_reader.hpp"

namespace velmor::creator::content_pack {

using bases::types::BlobIdx;
using bases::types::ClusterIdx;

// Not 4096: a blob index has 12 bits in a content info, and 0xFFF blobs is the most that fits.
inline constexpr std::size_t MAX_BLOBS_PER_CLUSTER = 4095;

struct ClusterTail {
  static constexpr std::size_t stored_size_offset = common::ClusterHeader::size;
  // The tail's length without its CRC.
  static constexpr std::size_t size(std::size_t width, std::size_t blob_count) {
    return common::ClusterHeader::size + width * (blob_count + 1);
  }
};

class ClusterCreator {
 public:
  ClusterCreator(ClusterIdx index, bool compressed);
  ClusterCreator(ClusterCreator&&) noexcept = default;
  ClusterCreator& operator=(ClusterCreator&&) noexcept = default;

  // Appends the content as the next blob; returns the cluster index and the blob's index.
  // The caller keeps the blob count below MAX_BLOBS_PER_CLUSTER.
  std::pair<ClusterIdx, BlobIdx> add_content(std::unique_ptr<InputReader> content);

  ClusterIdx index() const { return index_; }
  bool compressed() const { return compressed_; }
  std::size_t blob_count() const { return offsets_.size(); }
  // The uncompressed size: the last end offset, 0 when empty.
  Size data_size() const { return offsets_.empty() ? 0 : offsets_.back(); }
  Size blob_size(std::size_t blob) const { return offsets_[blob] - (blob == 0 ? 0 : offsets_[blob - 1]); }
  const std::vector<Size>& offsets() const { return offsets_; }
  // The content sources in blob order, for the thread that writes the cluster.
  std::vector<std::unique_ptr<InputReader>>& sources() { return data_; }
  // The bytes of its contents held in memory (not read from a file when written): what it
  // counts in flight.
  Size held_in_memory() const { return held_in_memory_; }

 private:
  std::vector<std::unique_ptr<InputReader>> data_;
  std::vector<Size> offsets_;
  Size held_in_memory_ = 0;
  ClusterIdx index_;
  bool compressed_;
};

// Writes the tail into the serializer; the caller closes it with its CRC.
void serialize_cluster_tail(bases::write::private_::Serializer& ser, common::CompressionType compression,
                            const ClusterCreator& cluster, Size stored_size);

}  // namespace velmor::creator::content_pack
