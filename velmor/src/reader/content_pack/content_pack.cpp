#include "velmor/reader/content_pack/content_pack.hpp"

#include <algorithm>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/reader/records.hpp"

namespace velmor::reader::content_pack {

using bases::types::Size;
using common::ContentPackHeader;
using common::PackHeader;

namespace {
// The kind header follows the pack header and its CRC.
constexpr bases::types::Offset kind_header_pos = PackHeader::size + bases::crc::crc_size;
}  // namespace

ContentPack::ContentPack(bases::parse::Reader pack, PackHeader pack_header, ContentPackHeader header,
                         bases::parse::CheckReader content_infos, bases::parse::CheckReader cluster_ptrs)
    : pack_(std::move(pack)),
      pack_header_(pack_header),
      header_(header),
      content_infos_(std::move(content_infos)),
      cluster_ptrs_(std::move(cluster_ptrs)) {}

std::unique_ptr<ContentPack> ContentPack::create(bases::parse::Reader pack) {
  const auto pack_header = pack.parse_block_in<PackHeader>(0, PackHeader::size);
  if (pack_header.pack_kind != common::PackKind::Content) throw Error::format("Pack Magic is not ContentPack");
  const auto header = pack.parse_block_in<ContentPackHeader>(kind_header_pos, ContentPackHeader::size);
  // Both sizes fit 64 bits (a 32-bit count times 4 or 8); the reader checks them against the pack.
  auto infos = pack.create_check_reader(header.content_ptr_pos, Size{header.content_count} * common::ContentInfo::size);
  auto ptrs = pack.create_check_reader(header.cluster_ptr_pos, Size{header.cluster_count} * sizeof(std::uint64_t));
  return std::make_unique<ContentPack>(std::move(pack), pack_header, header, std::move(infos), std::move(ptrs));
}

std::shared_ptr<cluster::Cluster> ContentPack::load_cluster(ClusterIdx index) {
  const auto at = cluster_ptrs_.parse_element<bases::types::SizedOffset>(index.value, sizeof(std::uint64_t));
  return std::make_shared<cluster::Cluster>(pack_.parse_data_block<cluster::Cluster>(at));
}

std::shared_ptr<cluster::Cluster> ContentPack::get_cluster(ClusterIdx index) {
  const std::lock_guard lock(cache_mutex_);
  if (auto hit = cache_.get(index.value)) return hit;
  std::shared_ptr<cluster::Cluster> cluster;
  const auto ahead = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& a) { return a.first == index.value; });
  if (ahead != ahead_.end()) {
    cluster = std::move(ahead->second);
    ahead_.erase(ahead);
  } else {
    cluster = load_cluster(index);
  }
  cache_.put(index.value, cluster);
  return cluster;
}

bases::io::ByteRegion ContentPack::get_content(ContentIdx index) {
  if (index.value >= header_.content_count) throw Error(bases::types::error::ErrorKind(bases::types::error::Arg{}));
  const auto info = content_infos_.parse_element<common::ContentInfo>(index.value, common::ContentInfo::size);
  const bases::types::ClusterCount count(header_.cluster_count);
  if (info.cluster_index.value >= count.value) {
    throw Error::format("Cluster index (" + bases::parse::display(info.cluster_index) +
                        ") is not valid in regard of cluster count (" + bases::parse::display(count) + ")");
  }
  const auto cluster = get_cluster(info.cluster_index);
  auto bytes = cluster->get_bytes(info.blob_index);
  read_ahead_after(info.cluster_index);
  return bytes;
}

void ContentPack::read_ahead_after(ClusterIdx index) {
  const std::uint32_t previous = last_cluster_.exchange(index.value);
  // Contents are read in the order they were added (a copy, a checksum pass): once a reader goes
  // on from one cluster to the next, the following ones are decoded on the pool while this one
  // is consumed. A first read or random access reads nothing ahead.
  if (previous == no_cluster || index.value != previous + 1) return;
  const std::lock_guard lock(cache_mutex_);
  bases::types::Size held = 0;
  for (const auto& a : ahead_) held += a.second->decoded_cost();
  for (std::uint32_t ahead = 1; ahead <= read_ahead_clusters; ++ahead) {
    const std::uint64_t next = std::uint64_t{index.value} + ahead;
    if (next >= header_.cluster_count) return;
    const auto key = static_cast<std::uint32_t>(next);
    const bool known = cache_.contains(key) ||
                       std::any_of(ahead_.begin(), ahead_.end(), [&](const auto& a) { return a.first == key; });
    if (known) continue;
    try {
      auto cluster = load_cluster(ClusterIdx(key));
      // Contiguous ahead or not at all: a cluster past the budget ends the read-ahead.
      if (held + cluster->decoded_cost() > read_ahead_bytes) return;
      held += cluster->decoded_cost();
      cluster->start_decoding();
      ahead_.emplace_back(key, std::move(cluster));
    } catch (const Error&) {
      // A damaged neighbour is reported to whoever asks for its own contents.
      return;
    }
    if (ahead_.size() > read_ahead_clusters) {
      held -= ahead_.front().second->decoded_cost();
      ahead_.erase(ahead_.begin());
    }
  }
}

}  // namespace velmor::reader::content_pack
