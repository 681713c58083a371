/*
 * Writes clusters to the output one after another on a single thread and notes where each tail
 * lies. Compressed clusters arrive as ready bytes, while for raw ones the blobs are copied from
 * their sources here and the tail is built afterwards. Each written cluster gives its in-flight
 * share back, which lets the creating thread go on. The pointers are stored by cluster index,
 * because the order of arrival may differ from it.
 */
#include "cluster_writer_thread.hpp"

#include <array>

#include "velmor/bases/sync/dropper.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"

namespace velmor::creator::content_pack::clusterwriter {

namespace {

using bases::types::SizedOffset;
using bases::write::private_::BufferedOutStream;

constexpr std::size_t copy_chunk = 64 * 1024;
constexpr std::size_t spill_copy_chunk = 1024 * 1024;

class ClusterWriter {
 public:
  ClusterWriter(Output output, PipelineShared& shared) : out_(std::move(output)), shared_(shared) {}

  void write(WriteTask task) {
    if (task.raw) {
      write_raw(*task.raw);
    } else {
      write_compressed(task.compressed);
    }
  }

  WriterResult finish() && {
    // Everything handed to the dropper is dropped before the output is handed back.
    dropper_.reset();
    return WriterResult{std::move(out_).into_inner(), std::move(pointers_)};
  }

 private:
  // The spilled bytes are the start of the data and must go out before the buffer. The tail offset
  // counts from the cluster's first byte, so it is added to `start`: a cluster at 1000 with its
  // tail at 500 gets a pointer to 1500.
  void write_compressed(CompressedCluster& cluster) {
    const bases::types::Offset start = out_.tell();
    if (cluster.spilled.is_open()) copy_spilled(cluster.spilled, cluster.spilled_size);
    cluster.spilled = {};
    out_.write_all(cluster.buffer);
    set_pointer(cluster.index, SizedOffset{cluster.tail.size, start + cluster.tail.offset});
    // Freed before the release below, so that the memory is gone when the next cluster is let in.
    cluster.buffer = {};
    shared_.in_flight.release(cluster.held);
    shared_.progress->handle_cluster_written(cluster.index.value);
  }

  // Copies in chunks, the last one cut to what is left: 2.5 MiB take two reads of 1 MiB and one of
  // 0.5 MiB. The reads name their offset, so the file's own position does not matter.
  void copy_spilled(const bases::io::File& file, Size size) {
    std::vector<std::uint8_t> chunk(spill_copy_chunk);
    for (Size at = 0; at < size;) {
      const auto want = static_cast<std::size_t>(std::min<Size>(chunk.size(), size - at));
      file.pread_exact(std::span(chunk).first(want), at);
      out_.write_all(std::span(chunk).first(want));
      at += want;
    }
  }

  // The tail follows the blobs and is built with the sum of the declared sizes. That sum matches
  // the bytes written, because copy_blob fails on a blob of another length.
  void write_raw(ClusterCreator& cluster) {
    shared_.progress->handle_cluster(cluster.index().value, false);
    out_.flush();
    auto& sources = cluster.sources();
    Size total = 0;
    for (std::size_t blob = 0; blob < sources.size(); ++blob) {
      const Size declared = cluster.blob_size(blob);
      copy_blob(cluster.index(), blob, std::move(sources[blob]), declared);
      total += declared;
    }
    const bases::types::Offset tail_offset = out_.tell();
    bases::write::private_::Serializer ser(true);
    serialize_cluster_tail(ser, common::CompressionType::None, cluster, total);
    const Size tail_size = out_.write_serializer(std::move(ser));
    set_pointer(cluster.index(), SizedOffset{tail_size, tail_offset});
    shared_.in_flight.release(cluster.held_in_memory());
    shared_.progress->handle_cluster_written(cluster.index().value);
  }

  // Copies one blob of exactly its declared size; a stream is read no further than one byte past it.
  void copy_blob(ClusterIdx cluster, std::size_t blob, std::unique_ptr<InputReader> content, Size declared) {
    MaybeFileReader source = get_file_source(std::move(content));
    // A file region is copied by the stream itself, and its length can only be compared after the
    // copy; other sources pass through `buffer_` and are checked on every read.
    if (auto* region = std::get_if<private_::FileRegion>(&source)) {
      auto [copied, back] = out_.copy(std::move(*region));
      source = std::move(back);
      dropper_->drop(std::move(source));
      check_declared_size(declared, copied, blob_subject(cluster, blob));
      return;
    }
    SizeCheckedReader checked(*std::get<std::unique_ptr<InputReader>>(source), declared, blob_subject(cluster, blob));
    while (const std::size_t n = checked.read(buffer_)) out_.write_all(std::span(buffer_.data(), n));
    dropper_->drop(std::move(source));
  }

  // Gaps stay unset until their cluster arrives: if index 5 comes first, the table grows to 6
  // entries and 0 to 4 are still empty.
  void set_pointer(ClusterIdx index, SizedOffset pointer) {
    if (pointers_.size() <= index.value) pointers_.resize(std::size_t{index.value} + 1);
    pointers_[index.value].set(pointer);
  }

  BufferedOutStream out_;
  PipelineShared& shared_;
  ClusterPointers pointers_;
  std::array<std::uint8_t, copy_chunk> buffer_;
  // Optional so that finish() can end it before the output is taken.
  std::optional<bases::sync::Dropper<MaybeFileReader>> dropper_{std::in_place, "Source dropper"};
};

}  // namespace

void run_writer(Output output, bases::sync::ChannelReceiver<WriteTask> tasks, std::shared_ptr<PipelineShared> shared,
                std::optional<WriterResult>& result) {
  try {
    ClusterWriter writer(std::move(output), *shared);
    while (auto task = tasks.receive()) writer.write(std::move(*task));
    result = std::move(writer).finish();
  } catch (...) {
    // fail() also closes the queue and the channel, so neither the compressors nor the creating
    // thread wait for a writer that has ended. `result` stays empty.
    shared->fail(std::current_exception());
  }
}

}  // namespace velmor::creator::content_pack::clusterwriter
