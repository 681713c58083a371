// The reader of a content pack: a content index in, the byte region of that content out.
#pragma once

#include <atomic>
#include <vector>

#include <memory>
#include <mutex>

#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/reader/content_pack/cluster.hpp"
#include "velmor/reader/content_pack/cluster_cache.hpp"

namespace velmor::reader::content_pack {

using bases::types::ClusterIdx;
using bases::types::ContentIdx;

class ContentPack {
 public:
  static constexpr std::size_t cluster_cache_size = ClusterCache::max_clusters;
  // Clusters decoded ahead of a reader that has gone forward from one cluster to the next, and
  // the decoded bytes they may hold at most.
  static constexpr std::uint32_t read_ahead_clusters = 4;
  static constexpr bases::types::Size read_ahead_bytes = bases::types::Size{64} << 20;

  // Reads and checks the two headers and the two arrays (content infos, cluster pointers); no
  // cluster is read. A pack of another kind: format "Pack Magic is not ContentPack".
  static std::unique_ptr<ContentPack> create(bases::parse::Reader pack);

  // The bytes of content `index`. Safe to call from several threads. An index not below the
  // content count is kind Arg; a cluster index not below the cluster count a format error.
  bases::io::ByteRegion get_content(ContentIdx index);

  // Clusters decoding ahead of the reader, for the tests.
  std::size_t clusters_ahead() {
    const std::lock_guard lock(cache_mutex_);
    return ahead_.size();
  }

  const common::PackHeader& pack_header() const { return pack_header_; }
  const common::ContentPackHeader& header() const { return header_; }

  ContentPack(bases::parse::Reader pack, common::PackHeader pack_header, common::ContentPackHeader header,
              bases::parse::CheckReader content_infos, bases::parse::CheckReader cluster_ptrs);

 private:
  std::shared_ptr<cluster::Cluster> get_cluster(ClusterIdx index);
  std::shared_ptr<cluster::Cluster> load_cluster(ClusterIdx index);
  void read_ahead_after(ClusterIdx index);

  bases::parse::Reader pack_;
  common::PackHeader pack_header_;
  common::ContentPackHeader header_;
  bases::parse::CheckReader content_infos_;
  bases::parse::CheckReader cluster_ptrs_;
  std::mutex cache_mutex_;
  static constexpr std::uint32_t no_cluster = UINT32_MAX;
  // The cluster of the last content asked for.
  std::atomic<std::uint32_t> last_cluster_{no_cluster};
  // Clusters decoding ahead of the reader; they join the cache when asked for.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<cluster::Cluster>>> ahead_;
  ClusterCache cache_;
};

}  // namespace velmor::reader::content_pack
