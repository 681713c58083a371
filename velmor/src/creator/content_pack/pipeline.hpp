// What the threads of the cluster pipeline share.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/in_flight.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/content_pack/cluster.hpp"
#include "velmor/creator/content_pack/cluster_pipeline.hpp"
#include "velmor/creator/content_pack/progress.hpp"
#include "size_checked_reader.hpp"

namespace velmor::creator::content_pack::clusterwriter {

// A compressor's finished cluster: data, tail and tail CRC in one buffer; the data of a large cluster
// begins in an unnamed file instead, so that its compressed form is never held whole either.
struct CompressedCluster {
  bases::io::File spilled;  // the first spilled_size bytes of the data, when open
  Size spilled_size = 0;
  bases::types::Bytes buffer;  // the rest of the data, the tail and its CRC
  // Where the tail lies from the cluster's first byte (spilled bytes included), and its length without CRC.
  bases::types::SizedOffset tail;
  ClusterIdx index;
  // What the cluster counted in flight.
  Size held = 0;
};

// What the writer receives: a raw cluster, whose sources it copies itself, or a compressed one.
struct WriteTask {
  std::unique_ptr<ClusterCreator> raw;
  CompressedCluster compressed;

  static WriteTask of_raw(ClusterCreator cluster) {
    return WriteTask{std::make_unique<ClusterCreator>(std::move(cluster)), {}};
  }
  static WriteTask of_compressed(CompressedCluster cluster) { return WriteTask{nullptr, std::move(cluster)}; }
};

class PipelineShared {
 public:
  PipelineShared(std::size_t in_flight_bound, std::shared_ptr<Progress> progress, Compression compression,
                 std::filesystem::path spill_dir)
      : in_flight(in_flight_bound, in_flight_memory_bound),
        progress(std::move(progress)),
        compression(compression),
        spill_dir(std::move(spill_dir)) {}

  // Set once, before any thread starts.
  void set_closers(bases::sync::Closer queue, bases::sync::Closer channel) {
    queue_closer_ = std::move(queue);
    channel_closer_ = std::move(channel);
  }

  // Keeps the first failure only: later ones are consequences of the stop it causes.
  void fail(std::exception_ptr error) {
    FailureNotice notice;
    {
      const std::lock_guard lock(mutex_);
      if (!failure_) {
        failure_ = std::move(error);
        notice = std::move(notice_);
      }
    }
    stop();
    if (notice) notice();
  }

  // Called at once when the pipeline has failed already.
  void set_failure_notice(FailureNotice notice) {
    {
      const std::lock_guard lock(mutex_);
      if (!failure_) {
        notice_ = std::move(notice);
        return;
      }
    }
    if (notice) notice();
  }

  // Ends the queue and the channel at once and wakes a creating thread waiting for room.
  void stop() {
    queue_closer_.close();
    channel_closer_.close();
    in_flight.close();
  }

  std::exception_ptr failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
  }

  bases::sync::InFlight in_flight;
  const std::shared_ptr<Progress> progress;
  const Compression compression;
  // Where compressors spill the output of large clusters.
  const std::filesystem::path spill_dir;

 private:
  mutable std::mutex mutex_;
  std::exception_ptr failure_;
  FailureNotice notice_;
  bases::sync::Closer queue_closer_;
  bases::sync::Closer channel_closer_;
};

// How a size mismatch names the source of a blob.
SourceSubject blob_subject(ClusterIdx cluster, std::size_t blob);

}  // namespace velmor::creator::content_pack::clusterwriter
