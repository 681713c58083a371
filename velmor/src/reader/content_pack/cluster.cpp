/*
 * Reads a cluster, a run of blobs stored together and possibly compressed, and serves each blob as
 * a byte region. The tail is parsed into a ClusterBuilder, then finalize finds the stored bytes
 * that end where the tail begins. A raw cluster is readable at once. A compressed one swaps its
 * stored bytes for a decoding source on the first start_decoding, under the exclusive side of
 * lock_; readers take the shared side.
 */
#include "velmor/reader/content_pack/cluster.hpp"

#include <mutex>

#include "velmor/bases/io/compression/seekable_decoder.hpp"
#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/content_pack/cluster_decoder.hpp"
#include "velmor/reader/records.hpp"

namespace velmor::reader::content_pack::cluster {

using bases::types::display_size;

ClusterBuilder ClusterBuilder::parse(bases::parse::Parser& parser) {
  ClusterBuilder b;
  const auto header = bases::parse::parse<common::ClusterHeader>(parser);
  b.compression = header.compression;
  b.offset_size = header.offset_size;
  b.blob_count = header.blob_count.value;
  b.stored_size = parser.read_usized(b.offset_size);
  b.data_size = parser.read_usized(b.offset_size);

  const unsigned width = bases::types::byte_count(b.offset_size);
  // The first blob's start and the last blob's end are not stored. With 3 blobs, stored ends 10
  // and 25 and a data size of 40, offsets becomes 0, 10, 25, 40, and blob 1 spans 10 to 25.
  const std::size_t stored_offsets = b.blob_count == 0 ? 0 : b.blob_count - 1u;
  // The tail must hold the offsets it claims before room is made for them: the parser's own
  // "Out of slice" error otherwise.
  if (stored_offsets * width > parser.remaining()) parser.read_slice(stored_offsets * width);
  b.offsets.reserve(stored_offsets + 2);
  if (b.blob_count != 0) b.offsets.push_back(0);
  for (std::size_t i = 0; i < stored_offsets; ++i) {
    const Offset end = parser.read_usized(b.offset_size);
    // An end equal to the previous one is accepted and gives an empty blob. Reaching this line
    // means at least two blobs, so offsets already holds its leading 0.
    if (end < b.offsets.back() || end > b.data_size) {
      throw Error::format("Blob end offset (" + std::to_string(end) + ") is not between the previous one (" +
                              std::to_string(b.offsets.back()) + ") and the data size (" + display_size(b.data_size) +
                              ")",
                          parser.global_offset());
    }
    b.offsets.push_back(end);
  }
  b.offsets.push_back(b.data_size);

  if (b.compression == CompressionType::None && b.stored_size != b.data_size) {
    throw Error::format("Stored size (" + display_size(b.stored_size) + ") must be equal to data size (" +
                            display_size(b.data_size) + ") if no comprresion.",
                        parser.global_offset());
  }
  return b;
}

// The mutex lives on the heap because a std::shared_mutex cannot be moved, and finalize returns
// clusters by value.
Cluster::Cluster(CompressionType compression, std::uint16_t blob_count, std::vector<Offset> offsets,
                 bases::io::ByteRegion stored)
    : compression_(compression),
      blob_count_(blob_count),
      offsets_(std::move(offsets)),
      lock_(std::make_unique<std::shared_mutex>()),
      bytes_(std::move(stored)),
      readable_(compression == CompressionType::None) {}

Cluster Cluster::finalize(ClusterBuilder tail, Offset tail_offset, const bases::parse::Reader& pack) {
  // Keeps the unsigned subtraction below from wrapping. A tail at 100 with 30 stored bytes gives a
  // region starting at 70.
  if (tail.stored_size > tail_offset) {
    throw Error::format("Stored size (" + display_size(tail.stored_size) + ") of the cluster runs before the pack",
                        tail_offset);
  }
  auto stored = pack.get_byte_region(tail_offset - tail.stored_size, tail.stored_size);
  return Cluster(tail.compression, tail.blob_count, std::move(tail.offsets), std::move(stored));
}

// Safe to repeat: later calls return at the readable_ test. bytes_ and readable_ change last, so
// if building the decoder throws, the stored bytes are still in place for another attempt.
void Cluster::start_decoding() {
  const std::unique_lock write(*lock_);
  if (readable_) return;
  auto stored = bytes_.source()->cut(bytes_.region(), false, false);
  // Called again whenever a paced cluster starts over.
  auto make_decoder = [source = std::move(stored.source), region = stored.region, compression = compression_] {
    return make_cluster_decoder(compression, std::make_unique<bases::io::ByteStream>(source, region));
  };
  auto decoded = bases::io::compression::SeekableDecoder::create(std::move(make_decoder), data_size());
  bytes_ = bases::io::ByteRegion(std::move(decoded), bases::io::Range{0, data_size()});
  readable_ = true;
}

bases::io::ByteRegion Cluster::get_bytes(BlobIdx blob) {
  if (blob.value >= blob_count_) {
    throw Error::format("Blob index (" + std::to_string(blob.value) + ") is not valid in regard of blob count (" +
                        std::to_string(blob_count_) + ")");
  }
  start_decoding();
  // start_decoding has released its exclusive lock by now; taking the shared one while still
  // holding it would deadlock.
  const std::shared_lock read(*lock_);
  // Offsets count from the start of the cluster's data. A decoded region begins at 0, but a raw
  // one begins at its place in the source, so begin must be added.
  const Offset begin = bytes_.region().begin;
  return bases::io::ByteRegion(bytes_.source(),
                               bases::io::Range{begin + offsets_[blob.value], begin + offsets_[blob.value + 1u]});
}

}  // namespace velmor::reader::content_pack::cluster

namespace velmor::reader::content_pack::cluster {

Size Cluster::decoded_cost() const {
  if (compression_ == CompressionType::None) return 0;
  if (data_size() > bases::io::compression::paced_cluster_size) return bases::io::compression::paced_resident_bytes;
  return data_size();
}

bool Cluster::in_use() const {
  // A raw cluster's bytes stay in the pack's file: nothing of it is held.
  if (compression_ == CompressionType::None) return false;
  const std::shared_lock read(*lock_);
  // The cluster's own region is one holder; any other is a reader's.
  return readable_ && bytes_.source().use_count() > 1;
}

}  // namespace velmor::reader::content_pack::cluster
