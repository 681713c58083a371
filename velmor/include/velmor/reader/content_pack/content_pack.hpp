// The reader of a content pack: a content index in, the byte region of that content out.
#pragma once

#include <atomic>
#include <vector>

#include <memory>
#include <mutex>

#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/lru_cache.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/reader/content_pack/cluster.hpp"

namespace velmor::reader::content_pack {

using bases::types::ClusterIdx;
using bases::types::ContentIdx;

class ContentPack {
 public:
  static constexpr std::size_t cluster_cache_size = 40;
  // Clusters decoded ahead of a reader that goes forward through the pack.
  static constexpr std::uint32_t read_ahead_clusters = 4;

  // Reads and checks the two headers and the two arrays (content infos, cluster pointers); no
  // cluster is read. A pack of another kind: format "Pack Magic is not ContentPack".
  static std::unique_ptr<ContentPack> create(bases::parse::Reader pack);

  // The bytes of content `index`. Safe to call from several threads. An index not below the
  // content count is kind Arg; a cluster index not below the cluster count a format error.
  bases::io::ByteRegion get_content(ContentIdx index);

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
  // The cluster of the last content asked for; the first request counts as going forward.
  std::atomic<std::uint32_t> last_cluster_{UINT32_MAX};
  // Clusters decoding ahead of the reader; they join the cache when asked for.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<cluster::Cluster>>> ahead_;
  bases::LruCache<std::uint32_t, std::shared_ptr<cluster::Cluster>> cache_{cluster_cache_size};
};

}  // namespace velmor::reader::content_pack
