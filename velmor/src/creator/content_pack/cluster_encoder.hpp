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
  // Starts a new frame or stream, appended to `out`.
  virtual void begin(bases::types::Bytes& out) = 0;
  virtual void update(std::span<const std::uint8_t> input, bases::types::Bytes& out) = 0;
  // Ends the frame or stream.
  virtual void finish(bases::types::Bytes& out) = 0;
};

// zstd: one frame, window log 23, no content size, no checksum.
// LZ4: one frame, 4 MiB linked blocks, block checksums, no content checksum or size.
// LZMA: one stream of the legacy LZMA-alone format at preset = level.
std::unique_ptr<ClusterEncoder> make_encoder(Compression compression);

}  // namespace velmor::creator::content_pack::clusterwriter
