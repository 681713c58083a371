/*
 * Runs one compressor thread: it takes clusters from a queue, compresses each into a buffer and
 * sends the result to the writer. The encoder and the read buffer live as long as the thread and
 * serve one cluster after another. Output that grows too large moves to a spill file, so a
 * finished cluster consists of the spilled bytes, if there are any, followed by the buffer with
 * the rest and the tail.
 */
#include "cluster_compressor.hpp"

#include <algorithm>
#include <vector>

#include "cluster_encoder.hpp"

namespace velmor::creator::content_pack::clusterwriter {

namespace {

using bases::types::Bytes;

constexpr std::size_t initial_output_capacity = 1024 * 1024;
// Compressed output beyond this goes to an unnamed file: only a content larger than a cluster gets there.
constexpr std::size_t spill_above = 4 * 1024 * 1024;
constexpr std::size_t read_chunk = 128 * 1024;

class ClusterCompressor {
 public:
  explicit ClusterCompressor(const PipelineShared& shared)
      : encoder_(make_encoder(shared.compression)),
        kind_(shared.compression.kind),
        spill_dir_(shared.spill_dir),
        read_buffer_(read_chunk) {}

  CompressedCluster compress(ClusterCreator cluster) {
    Bytes buffer;
    buffer.reserve(initial_output_capacity);
    // The previous cluster's file was moved out with its result, so the spill state starts afresh
    // here.
    spilled_ = {};
    spilled_size_ = 0;
    encoder_->begin(buffer, cluster.data_size());
    auto& sources = cluster.sources();
    for (std::size_t blob = 0; blob < sources.size(); ++blob) {
      feed(cluster.index(), blob, *sources[blob], cluster.blob_size(blob), buffer);
      // Frees the source once it is encoded, so the memory held shrinks while the cluster is being
      // compressed.
      sources[blob].reset();
    }
    encoder_->finish(buffer);

    // Taken before the tail joins the buffer, since it covers compressed data alone: 5,000,000
    // spilled bytes and 200,000 in the buffer give 5,200,000.
    const Size stored_size = spilled_size_ + buffer.size();
    bases::write::private_::Serializer ser(true);
    serialize_cluster_tail(ser, kind_, cluster, stored_size);
    const std::size_t tail_size = ser.size();
    const Bytes tail = std::move(ser).close();
    buffer.insert(buffer.end(), tail.begin(), tail.end());
    CompressedCluster done{
        std::move(spilled_), spilled_size_, std::move(buffer), {tail_size, stored_size}, cluster.index()};
    done.held = cluster.held_in_memory();
    return done;
  }

 private:
  // Copies the source from its position to its end into the encoder; it must yield its declared size.
  void feed(ClusterIdx cluster, std::size_t blob, InputReader& source, Size declared, Bytes& out) {
    // Data already in memory goes to the encoder directly, without a copy through read_buffer_.
    if (auto* memory = dynamic_cast<MemoryInputReader*>(&source)) {
      const auto& data = memory->data();
      // Capped at the data's size so that the subtraction below cannot wrap. At position 10 of 100
      // bytes, 90 are left, and that must be the declared size.
      const std::uint64_t position = std::min<std::uint64_t>(memory->tell(), data.size());
      check_declared_size(declared, data.size() - position, blob_subject(cluster, blob));
      const auto rest = std::span(data).subspan(static_cast<std::size_t>(position));
      // Feeding in pieces lets the spill test run in between; one large update could grow the
      // buffer far beyond the limit.
      for (std::size_t at = 0; at < rest.size(); at += read_chunk) {
        encoder_->update(rest.subspan(at, std::min(read_chunk, rest.size() - at)), out);
        if (out.size() > spill_above) spill(out);
      }
      return;
    }
    SizeCheckedReader checked(source, declared, blob_subject(cluster, blob));
    while (const std::size_t n = checked.read(read_buffer_)) {
      encoder_->update(std::span(read_buffer_.data(), n), out);
      if (out.size() > spill_above) spill(out);
    }
  }

  // Moves what the encoder produced so far to the end of the cluster's spill file.
  void spill(Bytes& out) {
    if (!spilled_.is_open()) spilled_ = bases::io::File::open_unnamed(spill_dir_.string());
    // Writes at the count of bytes spilled so far, which makes each spill follow the one before.
    spilled_.pwrite_all(out, spilled_size_);
    spilled_size_ += out.size();
    out.clear();
  }

  std::unique_ptr<ClusterEncoder> encoder_;
  common::CompressionType kind_;
  std::filesystem::path spill_dir_;
  bases::io::File spilled_;
  Size spilled_size_ = 0;
  std::vector<std::uint8_t> read_buffer_;
};

}  // namespace

void run_compressor(bases::sync::QueueReceiver<ClusterCreator> queue, bases::sync::ChannelSender<WriteTask> writer,
                    std::shared_ptr<PipelineShared> shared) {
  try {
    // Built inside the try, so an encoder that cannot be set up also reaches fail instead of
    // ending the thread with an uncaught exception.
    ClusterCompressor compressor(*shared);
    while (auto cluster = queue.receive()) {
      shared->progress->handle_cluster(cluster->index().value, true);
      CompressedCluster done = compressor.compress(std::move(*cluster));
      cluster.reset();
      // The writer is gone only when the pipeline was stopped; whoever stopped it said why.
      if (!writer.send(WriteTask::of_compressed(std::move(done)))) return;
    }
  } catch (...) {
    shared->fail(std::current_exception());
  }
}

}  // namespace velmor::creator::content_pack::clusterwriter
