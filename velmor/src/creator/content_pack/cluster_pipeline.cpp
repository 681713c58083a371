/*
 * Moves finished clusters from the caller's thread to the output through worker threads. Clusters
 * to be compressed go through a queue to the compressors, which pass their results over a channel
 * to a single writer thread; raw clusters go straight to that channel. The in-flight limit blocks
 * the caller when the threads fall behind. A failure on a thread is kept in the shared state and
 * rethrown on the caller's thread, and finalize() waits for the threads and gives back the output
 * with the cluster pointers.
 */
#include "velmor/creator/content_pack/cluster_pipeline.hpp"

#include <sched.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "cluster_compressor.hpp"
#include "cluster_writer_thread.hpp"
#include "pipeline.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/sync/thread.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator::content_pack::clusterwriter {

namespace {
constexpr std::size_t unknown_hardware_compressors = 7;
}

SourceSubject blob_subject(ClusterIdx cluster, std::size_t blob) {
  return [cluster, blob] {
    return "The content source of blob " + std::to_string(blob) + " of cluster " + std::to_string(cluster.value);
  };
}

// Counts the CPUs the calling thread may run on, not those of the machine, and leaves one of them
// out: 8 CPUs give 7 compressors, while 1 CPU still gives 1. If the affinity cannot be read, the
// fixed fallback is used.
std::size_t default_compressor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return unknown_hardware_compressors;
  const int available = CPU_COUNT(&set);
  if (available <= 0) return unknown_hardware_compressors;
  return available > 1 ? static_cast<std::size_t>(available - 1) : 1;
}

struct ClusterWriterProxy::Impl {
  Impl(Output output, Compression compression, std::size_t compressor_count, std::shared_ptr<Progress> progress,
       std::filesystem::path spill_dir)
      : shared(std::make_shared<PipelineShared>(
            2 * compressor_count, std::move(progress), compression,
            spill_dir.empty() ? std::filesystem::temp_directory_path() : std::move(spill_dir))) {
    if (compressor_count == 0) bases::internal_failure("A cluster pipeline needs at least one compressor");
    auto [queue_sender, queue_receiver] = bases::sync::queue<ClusterCreator>();
    auto [channel_sender, channel_receiver] = bases::sync::channel<WriteTask>();
    // The closers must be set before the first thread starts, since a thread that fails calls
    // stop(), which closes the queue and the channel through them.
    shared->set_closers(queue_sender.closer(), channel_sender.closer());
    // Without compression no cluster is ever queued: the compressors would only wait.
    if (compression.kind != common::CompressionType::None) {
      compressors.reserve(compressor_count);
      for (std::size_t i = 0; i < compressor_count; ++i) {
        compressors.push_back(bases::sync::spawn(
            "ClusterComp " + std::to_string(i),
            [receiver = queue_receiver.clone(), sender = channel_sender.clone(), shared = shared]() mutable {
              run_compressor(std::move(receiver), std::move(sender), std::move(shared));
            }));
      }
    }
    queue_receiver.reset();
    // This thread keeps `this` and fills `result`, so an Impl must not change its address while it
    // runs. The proxy owns it by pointer and can therefore still be moved.
    writer = bases::sync::spawn("Cluster writer",
                                [this, output = std::move(output), receiver = std::move(channel_receiver)]() mutable {
                                  run_writer(std::move(output), std::move(receiver), shared, result);
                                });
    queue = std::move(queue_sender);
    channel = std::move(channel_sender);
  }

  // Without a completed finalize() the queue and the channel are closed first, or the threads
  // could wait for work forever. The join has to come before the members are destroyed, because
  // the writer still uses them.
  ~Impl() {
    if (!finished) shared->stop();
    join_all();
  }

  // The compressors are joined first: they hold senders of the channel, and the writer ends only
  // when those are gone. A second call finds nothing joinable and does nothing.
  void join_all() {
    for (auto& thread : compressors) {
      if (thread.joinable()) thread.join();
    }
    if (writer.joinable()) writer.join();
  }

  // Called when the pipeline refuses a cluster. fail() records its exception before it closes
  // anything, so a refusal caused by a failure finds the real reason here.
  [[noreturn]] void throw_stopped() const {
    if (auto failure = shared->failure()) std::rethrow_exception(failure);
    throw Error::other("sending on a closed channel");
  }

  std::shared_ptr<PipelineShared> shared;
  bases::sync::QueueSender<ClusterCreator> queue;
  bases::sync::ChannelSender<WriteTask> channel;
  std::vector<std::thread> compressors;
  std::thread writer;
  // Filled by the writer thread before it ends; read after it is joined.
  std::optional<WriterResult> result;
  bool finished = false;
};

ClusterWriterProxy::ClusterWriterProxy(Output output, Compression compression, std::size_t compressor_count,
                                       std::shared_ptr<Progress> progress, std::filesystem::path spill_dir)
    : impl_(std::make_unique<Impl>(std::move(output), compression, compressor_count, std::move(progress),
                                   std::move(spill_dir))) {}

ClusterWriterProxy::ClusterWriterProxy(ClusterWriterProxy&&) noexcept = default;
ClusterWriterProxy& ClusterWriterProxy::operator=(ClusterWriterProxy&&) noexcept = default;
ClusterWriterProxy::~ClusterWriterProxy() = default;

std::size_t ClusterWriterProxy::in_flight_bound() const { return impl_->shared->in_flight.bound(); }

void ClusterWriterProxy::set_failure_notice(FailureNotice notice) {
  impl_->shared->set_failure_notice(std::move(notice));
}

void ClusterWriterProxy::throw_if_failed() const {
  if (auto failure = impl_->shared->failure()) std::rethrow_exception(failure);
}

// Blocks until the cluster fits within the in-flight limit. `held` is read before the move, as the
// cluster is gone afterwards, and the same amount must be released once. Raw clusters overtake
// compressed ones, so clusters may reach the writer out of index order.
void ClusterWriterProxy::write_cluster(ClusterCreator cluster, bool compressed) {
  Impl& impl = *impl_;
  // Raw clusters count as well: their contents wait in memory (or on open sources) until written.
  const Size held = cluster.held_in_memory();
  if (!impl.shared->in_flight.acquire(held)) impl.throw_stopped();
  const bool sent = compressed && impl.shared->compression.kind != common::CompressionType::None
                        ? impl.queue.send(std::move(cluster))
                        : impl.channel.send(WriteTask::of_raw(std::move(cluster)));
  if (sent) return;
  // No thread took the cluster over, so its share has to be given back here.
  impl.shared->in_flight.release(held);
  impl.throw_stopped();
}

// Leaves the proxy empty; no other method may be called on it afterwards.
WriterResult ClusterWriterProxy::finalize() && {
  const std::unique_ptr<Impl> impl = std::move(impl_);
  // The compressors finish what is queued; the writer ends when their senders and ours are gone.
  impl->queue.reset();
  impl->channel.reset();
  impl->join_all();
  impl->finished = true;
  // A failed writer leaves no result, so the failure is looked at first; otherwise the internal
  // error below would hide it.
  if (auto failure = impl->shared->failure()) std::rethrow_exception(failure);
  if (!impl->result) bases::internal_failure("The cluster writer ended without a result");
  return std::move(*impl->result);
}

}  // namespace velmor::creator::content_pack::clusterwriter
