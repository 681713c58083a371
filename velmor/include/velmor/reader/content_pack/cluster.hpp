// A cluster of a content pack as read: its tail (ClusterBuilder) and the cluster that serves its
// blobs, raw from the pack's file or through a decoder running on the decode pool.
#pragma once

#include <memory>
#include <shared_mutex>
#include <vector>

#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/common/cluster_header.hpp"

namespace velmor::reader::content_pack::cluster {

using bases::types::BlobIdx;
using bases::types::Offset;
using bases::types::Size;
using common::CompressionType;

// The parsed tail. Refused with a format error at the parser's position: a compression byte above
// 3, end offsets that decrease or pass data_size, and an uncompressed cluster whose stored size
// differs from its data size; an offset width outside 1..8 is kind OtherStatic.
struct ClusterBuilder {
  CompressionType compression = CompressionType::None;
  bases::types::ByteSize offset_size = bases::types::ByteSize::U1;
  std::uint16_t blob_count = 0;
  Size stored_size = 0;
  Size data_size = 0;
  // blob_count + 1 values: the start of every blob, then data_size (data_size alone for no blob).
  std::vector<Offset> offsets;

  static ClusterBuilder parse(bases::parse::Parser& parser);
};

class Cluster {
 public:
  using Tail = ClusterBuilder;

  // The stored bytes are the stored_size bytes before the tail at `tail_offset`; a stored size
  // larger than the tail's offset is a format error. Nothing is read.
  static Cluster finalize(ClusterBuilder tail, Offset tail_offset, const bases::parse::Reader& pack);

  // The bytes of blob `blob` (a format error when it is not below the blob count). For a
  // compressed cluster the first call starts the decoding and returns at once; reads of the
  // region wait for their bytes.
  bases::io::ByteRegion get_bytes(BlobIdx blob);
  // Starts decoding a compressed cluster on the decode pool, once; nothing for a raw one.
  void start_decoding();

  CompressionType compression() const { return compression_; }
  Size data_size() const { return offsets_.back(); }
  std::uint16_t blob_count() const { return blob_count_; }
  // The decoded bytes it may hold in memory: none while raw, at most a window when paced.
  Size decoded_cost() const;
  // Whether a reader still holds bytes of its decoded form.
  bool in_use() const;

  Cluster(CompressionType compression, std::uint16_t blob_count, std::vector<Offset> offsets,
          bases::io::ByteRegion stored);

 private:
  CompressionType compression_;
  std::uint16_t blob_count_;
  std::vector<Offset> offsets_;
  // Held under `lock_`: the stored bytes while raw, the uncompressed bytes once readable.
  std::unique_ptr<std::shared_mutex> lock_;
  bases::io::ByteRegion bytes_;
  bool readable_ = false;
};

}  // namespace velmor::reader::content_pack::cluster
