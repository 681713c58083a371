/*
 * Builds a content pack from contents added one by one. Each content goes into one of two open
 * clusters, raw or compressed, and a full cluster is handed to the pipeline, whose threads write
 * it while adding goes on. In memory the creator keeps a small entry per content, its cluster and
 * blob number. finalize() sends the last clusters, waits for the pipeline, then writes the cluster
 * pointers, the content table and at last the headers, for which room was left at the start.
 */
#include "velmor/creator/content_pack/creator.hpp"

#include <array>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/log.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/creator/content_pack/entropy.hpp"
#include "velmor/creator/pack_frame.hpp"

namespace velmor::creator::content_pack {

namespace {
constexpr std::string_view log_target = "velmor::creator::content_pack::creator";
}  // namespace

namespace {

using bases::io::Whence;
using bases::write::private_::BufferedOutStream;
using bases::write::private_::OutStream;
using bases::write::private_::Serializer;

// Replaces a null progress by a plain one, so that the code behind it can call it without a check.
std::shared_ptr<Progress> or_silent(std::shared_ptr<Progress> progress) {
  return progress ? std::move(progress) : std::make_shared<Progress>();
}

// Written in index order with no index stored beside them: the position in the table is the
// cluster number.
void write_cluster_pointers(OutStream& out, const clusterwriter::ClusterPointers& pointers) {
  Serializer ser(true);
  for (const auto& pointer : pointers) bases::write::private_::serialize_sized_offset(ser, pointer.get());
  out.write_serializer(std::move(ser));
}

// Streamed in pieces: the table may be far larger than any serializer should hold.
template <class Entries>
void write_content_infos(OutStream& out, const Entries& contents) {
  constexpr std::size_t piece = 2048;
  // The checksum runs on across all pieces, so the bytes are the same for any piece size. 5000
  // contents go out as 2048, 2048 and 904 entries, followed by one CRC; with no contents only the
  // CRC is written.
  bases::crc::Crc32 crc;
  for (std::size_t start = 0; start < contents.size(); start += piece) {
    Serializer ser(false);
    const std::size_t end = std::min(contents.size(), start + piece);
    for (std::size_t i = start; i < end; ++i) {
      common::ContentInfo(bases::types::ClusterIdx(contents[i].cluster), bases::types::BlobIdx(contents[i].blob))
          .serialize(ser);
    }
    crc.update(ser.bytes());
    out.write_all(ser.bytes());
  }
  const std::uint32_t value = crc.value();
  // Most significant byte first: 0x12345678 is written as 12 34 56 78.
  const std::array<std::uint8_t, bases::crc::crc_size> be = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  out.write_all(be);
}

}  // namespace

// Takes the count before the new cluster is opened, hence `>=`: with a limit of 10, a count of 9
// passes and opens the tenth cluster, and 10 fails. check_content_count works the same way.
void check_cluster_count(std::uint64_t opened_clusters) {
  if (opened_clusters >= max_pack_clusters) {
    throw Error::other("A content pack holds at most " + std::to_string(max_pack_clusters) + " clusters");
  }
}

void check_content_count(std::uint64_t added_contents) {
  if (added_contents >= max_content_count) {
    throw Error::other("A content pack holds at most " + std::to_string(max_content_count) + " contents");
  }
}

ContentPackCreator ContentPackCreator::new_from_output_with_progress(clusterwriter::Output output, PackId pack_id,
                                                                     std::uint32_t vendor_id,
                                                                     bases::types::FreeData free_data,
                                                                     Compression compression,
                                                                     std::shared_ptr<Progress> progress) {
  return new_from_output_with_progress(std::move(output), pack_id, vendor_id, free_data, compression,
                                       std::move(progress), clusterwriter::default_compressor_count());
}

ContentPackCreator ContentPackCreator::new_from_output_with_progress(
    clusterwriter::Output output, PackId pack_id, std::uint32_t vendor_id, bases::types::FreeData free_data,
    Compression compression, std::shared_ptr<Progress> progress, std::size_t compressor_count,
    std::filesystem::path spill_dir) {
  // Leaves room for the headers, whose positions and counts are known only in finalize(). This
  // must precede the creation of the pipeline, which takes the output over and writes clusters
  // from the current position.
  output->seek(Whence::Start, common::PackHeader::headers_size);
  progress = or_silent(std::move(progress));
  // The pipeline gets its own reference to the progress, which is moved into the creator only
  // afterwards; both report to the same object.
  clusterwriter::ClusterWriterProxy pipeline(std::move(output), compression, compressor_count, progress,
                                             std::move(spill_dir));
  return ContentPackCreator(std::move(pipeline), pack_id, vendor_id, free_data, compression, std::move(progress));
}

ContentPackCreator::ContentPackCreator(clusterwriter::ClusterWriterProxy pipeline, PackId pack_id,
                                       std::uint32_t vendor_id, bases::types::FreeData free_data,
                                       Compression compression, std::shared_ptr<Progress> progress)
    : pipeline_(std::move(pipeline)),
      compression_(compression),
      progress_(std::move(progress)),
      free_data_(free_data),
      vendor_id_(vendor_id),
      pack_id_(pack_id) {}

ContentPackCreator::ContentPackCreator(ContentPackCreator&&) noexcept = default;
ContentPackCreator& ContentPackCreator::operator=(ContentPackCreator&&) noexcept = default;
ContentPackCreator::~ContentPackCreator() = default;

void ContentPackCreator::set_failure_notice(clusterwriter::FailureNotice notice) {
  pipeline_->set_failure_notice(std::move(notice));
}

void ContentPackCreator::throw_if_failed() const { pipeline_->throw_if_failed(); }

// A pack without compression ignores the hint. Only Detect reads from the content, and
// looks_compressible rewinds it, so the content can still be stored from its first byte.
bool ContentPackCreator::goes_compressed(InputReader& content, ContentHint hint) const {
  if (compression_.kind == common::CompressionType::None) return false;
  switch (hint) {
    case ContentHint::Raw:
      return false;
    case ContentHint::Compressed:
      return true;
    case ContentHint::Detect:
      return looks_compressible(content);
  }
  return true;
}

// An empty cluster takes a content of any size, so one larger than the limit still finds a place
// and may leave the cluster above it. The first comparison therefore guards the subtraction, which
// would otherwise go below zero. With a limit of 100 and 70 bytes held, a content of 30 still fits
// and one of 31 does not.
bool ContentPackCreator::is_full(const ClusterCreator& cluster, Size content_size) {
  if (cluster.blob_count() >= MAX_BLOBS_PER_CLUSTER) return true;
  if (cluster.blob_count() == 0) return false;
  const Size limit = cluster.compressed() ? max_compressed_cluster_size : max_raw_cluster_size;
  return cluster.data_size() > limit || content_size > limit - cluster.data_size();
}

// The index is narrowed to 32 bits, so the caller has to run check_cluster_count first.
ClusterCreator ContentPackCreator::open_cluster(bool compressed) {
  const ClusterIdx index(static_cast<std::uint32_t>(next_cluster_));
  ClusterCreator cluster(index, compressed);
  progress_->new_cluster(index.value, compressed);
  // Taken only now: an index given out is always a cluster that will be written.
  ++next_cluster_;
  return cluster;
}

// The returned address holds the content's position in `contents_`, not its cluster. The cluster
// and blob are looked up through the content table, so contents may be spread over raw and
// compressed clusters in any way. The call can block in write_cluster while the pipeline is full,
// and it rethrows a failure of the pipeline's threads.
ContentAddress ContentPackCreator::add_content(std::unique_ptr<InputReader> content, ContentHint hint) {
  if (!pipeline_) bases::internal_failure("A content was added to a finished content pack");
  const Size size = content->size();
  progress_->content_added(size);
  check_content_count(contents_.size());

  const bool compressed = goes_compressed(*content, hint);
  std::optional<ClusterCreator>& slot = compressed ? compressed_cluster_ : raw_cluster_;
  if (!slot || is_full(*slot, size)) {
    // Checked before the slot is touched, so that reaching the limit leaves the open cluster as it
    // was.
    check_cluster_count(next_cluster_);
    // The new cluster takes the slot before the full one is sent. If sending throws, the slot then
    // holds a valid empty cluster and not one that was moved away.
    std::optional<ClusterCreator> full = std::exchange(slot, open_cluster(compressed));
    if (full) pipeline_->write_cluster(std::move(*full), compressed);
  }

  const auto [cluster, blob] = slot->add_content(std::move(content));
  const bases::types::ContentIdx index(static_cast<std::uint32_t>(contents_.size()));
  contents_.push_back(ContentEntry{cluster.value, blob.value});
  return ContentAddress{pack_id_, index};
}

// The order of steps matters: both open clusters must be sent before the pipeline is finalised,
// and the tables can be written only when every cluster pointer is known. Clusters without a blob
// are not sent.
ContentPackCreator::Finalized ContentPackCreator::finalize() && {
  if (!pipeline_) bases::internal_failure("A content pack was finalised twice");
  if (raw_cluster_ && raw_cluster_->blob_count() > 0) pipeline_->write_cluster(std::move(*raw_cluster_), false);
  raw_cluster_.reset();
  if (compressed_cluster_ && compressed_cluster_->blob_count() > 0) {
    pipeline_->write_cluster(std::move(*compressed_cluster_), true);
  }
  compressed_cluster_.reset();

  clusterwriter::WriterResult written = std::move(*pipeline_).finalize();
  // From here on add_content and another finalize() stop with an internal failure.
  pipeline_.reset();
  auto& pointers = written.cluster_pointers;
  // Every opened cluster held a blob and was written; an unset pointer is a bug, caught by Late.
  pointers.resize(static_cast<std::size_t>(next_cluster_));

  // Continues on the output the writer thread handed back, so the tables follow the clusters. Each
  // position is taken with tell() just before its table is written.
  BufferedOutStream out(std::move(written.output));
  const auto log = [](std::string_view text) { bases::log::record(bases::log::Level::Info, log_target, text); };
  log("----- Write cluster pointers -----");
  const bases::types::Offset cluster_ptr_pos = out.tell();
  write_cluster_pointers(out, pointers);
  log("----- Write content info -----");
  const bases::types::Offset content_ptr_pos = out.tell();
  write_content_infos(out, contents_);
  // The end of the content table is where the check data begins.
  const bases::types::Offset check_info_pos = out.tell();

  common::ContentPackHeader kind_header;
  kind_header.content_ptr_pos = content_ptr_pos;
  kind_header.cluster_ptr_pos = cluster_ptr_pos;
  kind_header.content_count = static_cast<std::uint32_t>(contents_.size());
  kind_header.cluster_count = static_cast<std::uint32_t>(pointers.size());
  kind_header.free_data = free_data_;
  // The buffered stream has to give the output back before close_pack works on it directly.
  clusterwriter::Output output = std::move(out).into_inner();
  log("----- Write pack header and checksum -----");
  const private_::PackClosing closing{
      .kind = common::PackKind::Content, .check_pos = check_info_pos, .vendor_id = vendor_id_};
  const private_::ClosedPack closed = private_::close_pack(*output, closing, kind_header);

  return Finalized{closed.pack_data(pack_id_), std::move(output)};
}

}  // namespace velmor::creator::content_pack
