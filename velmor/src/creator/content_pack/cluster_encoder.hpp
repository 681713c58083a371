// The encoders of compressed clusters. One per compressor thread, reused from cluster to cluster.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "velmor/bases/types.hpp"
#include "velmor/creator/compression.hpp"

namespace velmor::creator::content_pack::clusterwriter {

class ClusterEncoder {
 public:
  virtual ~ClusterEncoder() = default;
  // Starts a new frame or stream, appended to `out`, for exactly `input_size` bytes of input: the
  // encoder sizes its tables for that, so N encoders never need more than N clusters' worth.
  virtual void begin(bases::types::Bytes& out, std::uint64_t input_size) = 0;
  virtual void update(std::span<const std::uint8_t> input, bases::types::Bytes& out) = 0;
  // Ends the frame or stream.
  virtual void finish(bases::types::Bytes& out) = 0;
  // The bytes the encoder's state takes now.
  virtual std::uint64_t memory_in_use() const = 0;
};

// zstd: one frame, window log 23 at most (less for a smaller input), no content size, no checksum.
// LZ4: one frame, 4 MiB linked blocks, block checksums, no content checksum or size.
// LZMA: one stream of the legacy LZMA-alone format at preset = level, its dictionary no larger than
// the input needs.
std::unique_ptr<ClusterEncoder> make_encoder(Compression compression);

}  // namespace velmor::creator::content_pack::clusterwriter
