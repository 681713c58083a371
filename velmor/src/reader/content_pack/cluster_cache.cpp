/*
 * Keeps recently used clusters within a count limit and a decoded-size limit. entries_ runs from
 * newest to oldest and index_ maps a cluster number to its list node. There is no locking here:
 * ContentPack calls in with its cache_mutex_ held.
 */
#include "velmor/reader/content_pack/cluster_cache.hpp"

namespace velmor::reader::content_pack {

std::shared_ptr<cluster::Cluster> ClusterCache::get(std::uint32_t index) {
  const auto it = index_.find(index);
  if (it == index_.end()) return nullptr;
  // Splicing moves the node without invalidating iterators, so index_ stays correct.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->cluster;
}

void ClusterCache::put(std::uint32_t index, std::shared_ptr<cluster::Cluster> cluster) {
  if (const auto it = index_.find(index); it != index_.end()) {
    decoded_bytes_ -= it->second->cost;
    entries_.erase(it->second);
    index_.erase(it);
  }
  const bases::types::Size cost = cluster->decoded_cost();
  entries_.push_front(Entry{index, std::move(cluster), cost});
  index_.emplace(index, entries_.begin());
  decoded_bytes_ += cost;
  evict_over_bounds();
}

void ClusterCache::evict_over_bounds() {
  const auto over = [&] { return entries_.size() > max_clusters || decoded_bytes_ > max_decoded_bytes; };
  // The newest entry is about to be read: never evicted here.
  for (auto it = std::prev(entries_.end()); over() && it != entries_.begin();) {
    const auto current = it--;
    // Clusters in use are skipped, so the cache can stay over its limits.
    if (current->cluster->in_use()) continue;
    decoded_bytes_ -= current->cost;
    index_.erase(current->index);
    entries_.erase(current);
  }
}

}  // namespace velmor::reader::content_pack
