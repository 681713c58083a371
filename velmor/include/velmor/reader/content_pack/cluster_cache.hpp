// The clusters of a content pack kept after use, bounded by count and by the decoded bytes they
// may hold. Least recently used go first; a cluster that a reader still holds bytes of stays until
// it is done, whatever the bounds. Not synchronised: its owner locks.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include "velmor/reader/content_pack/cluster.hpp"

namespace velmor::reader::content_pack {

class ClusterCache {
 public:
  static constexpr std::size_t max_clusters = 40;
  static constexpr bases::types::Size max_decoded_bytes = bases::types::Size{512} << 20;

  std::shared_ptr<cluster::Cluster> get(std::uint32_t index);
  bool contains(std::uint32_t index) const { return index_.contains(index); }
  // Adds (or refreshes) a cluster, then evicts while over a bound.
  void put(std::uint32_t index, std::shared_ptr<cluster::Cluster> cluster);

  std::size_t size() const { return entries_.size(); }
  bases::types::Size decoded_bytes() const { return decoded_bytes_; }

 private:
  struct Entry {
    std::uint32_t index;
    std::shared_ptr<cluster::Cluster> cluster;
    bases::types::Size cost;
  };

  void evict_over_bounds();

  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::uint32_t, std::list<Entry>::iterator> index_;
  bases::types::Size decoded_bytes_ = 0;
};

}  // namespace velmor::reader::content_pack
