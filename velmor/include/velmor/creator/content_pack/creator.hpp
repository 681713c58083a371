// The content pack: contents as blobs in raw and compressed clusters, then the cluster pointers,
// the content table, the headers, the BLAKE3 check and the mirrored header.
//
//   0                 PackHeader + CRC (kind 'c')
//   64                ContentPackHeader + CRC
//   128               the clusters, in the order the writer thread received them
//   cluster_ptr_pos   8 x c cluster pointers in cluster-index order, one CRC
//   content_ptr_pos   4 x m content infos in content-index order, one CRC
//   check_info_pos    BLAKE3 check over [0, check_info_pos), 37 bytes
//   + 37              the first 64 bytes in reverse order
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/content_pack/cluster.hpp"
#include "velmor/creator/content_pack/cluster_pipeline.hpp"
#include "velmor/creator/content_pack/progress.hpp"
#include "velmor/creator/input_reader.hpp"
#include "velmor/creator/pack_data.hpp"

namespace velmor::creator::content_pack {

using bases::types::ContentAddress;
using bases::types::PackId;

// A compressed cluster holding a blob is full when the next content would take it past this.
inline constexpr Size max_compressed_cluster_size = 4 * 1024 * 1024;
// The same bound for raw clusters, so that full clusters waiting for the writer stay bounded.
inline constexpr Size max_raw_cluster_size = 64 * 1024 * 1024;
// A cluster index has 20 bits in a content info; a content index is 32-bit.
inline constexpr std::uint64_t max_pack_clusters = common::ContentInfo::max_cluster_count;
inline constexpr std::uint64_t max_content_count = 0xFFFFFFFF;

// Refuse, with a container error, what would not fit the pack's fields.
void check_cluster_count(std::uint64_t opened_clusters);
void check_content_count(std::uint64_t added_contents);

class ContentPackCreator {
 public:
  struct Finalized {
    PackData pack_data;
    clusterwriter::Output output;
  };

  // Starts the pipeline with default_compressor_count() compressors.
  static ContentPackCreator new_from_output_with_progress(clusterwriter::Output output, PackId pack_id,
                                                          std::uint32_t vendor_id, bases::types::FreeData free_data,
                                                          Compression compression, std::shared_ptr<Progress> progress);
  static ContentPackCreator new_from_output_with_progress(clusterwriter::Output output, PackId pack_id,
                                                          std::uint32_t vendor_id, bases::types::FreeData free_data,
                                                          Compression compression, std::shared_ptr<Progress> progress,
                                                          std::size_t compressor_count,
                                                          std::filesystem::path spill_dir = {});

  ContentPackCreator(ContentPackCreator&&) noexcept;
  ContentPackCreator& operator=(ContentPackCreator&&) noexcept;
  // Without finalize: stops and joins the pipeline and drops the output.
  ~ContentPackCreator();

  ContentAddress add_content(std::unique_ptr<InputReader> content, ContentHint hint);

  // See ClusterWriterProxy: how the owner learns at once that the pipeline failed, and what failed.
  void set_failure_notice(clusterwriter::FailureNotice notice);
  void throw_if_failed() const;

  // Writes the open clusters, joins the pipeline and completes the pack.
  Finalized finalize() &&;

 private:
  struct ContentEntry {
    std::uint32_t cluster;
    std::uint16_t blob;
  };

  ContentPackCreator(clusterwriter::ClusterWriterProxy pipeline, PackId pack_id, std::uint32_t vendor_id,
                     bases::types::FreeData free_data, Compression compression, std::shared_ptr<Progress> progress);

  bool goes_compressed(InputReader& content, ContentHint hint) const;
  static bool is_full(const ClusterCreator& cluster, Size content_size);
  ClusterCreator open_cluster(bool compressed);

  std::optional<clusterwriter::ClusterWriterProxy> pipeline_;
  std::vector<ContentEntry> contents_;
  std::optional<ClusterCreator> raw_cluster_;
  std::optional<ClusterCreator> compressed_cluster_;
  Compression compression_;
  std::shared_ptr<Progress> progress_;
  bases::types::FreeData free_data_;
  std::uint32_t vendor_id_;
  std::uint64_t next_cluster_ = 0;
  PackId pack_id_;
};

}  // namespace velmor::creator::content_pack
