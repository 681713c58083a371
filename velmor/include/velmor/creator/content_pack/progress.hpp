// What the creator and its threads report to the converter programs.
#pragma once

#include <cstdint>
#include <memory>

namespace velmor::creator::content_pack {

// Shared by the creating thread, the compressor threads and the writer thread:
// implementations must be callable from several threads at once.
class Progress {
 public:
  virtual ~Progress() = default;
  // Creating thread: add_content opened a cluster.
  virtual void new_cluster(std::uint32_t cluster_idx, bool compressed) { (void)cluster_idx, (void)compressed; }
  // A compressor (true) or the writer (false, raw clusters) took the cluster.
  virtual void handle_cluster(std::uint32_t cluster_idx, bool compressed) { (void)cluster_idx, (void)compressed; }
  // Writer thread: the cluster's data and tail are written.
  virtual void handle_cluster_written(std::uint32_t cluster_idx) { (void)cluster_idx; }
  // Creating thread, first thing in add_content.
  virtual void content_added(std::uint64_t size) { (void)size; }
};

// Told the size of a content found already stored. Creating thread only.
class CacheProgress {
 public:
  virtual ~CacheProgress() = default;
  virtual void cached_data(std::uint64_t size) { (void)size; }
};

}  // namespace velmor::creator::content_pack
