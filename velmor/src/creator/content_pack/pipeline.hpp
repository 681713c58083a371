// What the threads of the cluster pipeline share.
#pragma once

#include <exception>
#include <memory>
#include <mutex>

#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/in_flight.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/content_pack/cluster.hpp"
#include "velmor/creator/content_pack/clusterwriter.hpp"
#include "velmor/creator/content_pack/progress.hpp"

namespace velmor::creator::content_pack::clusterwriter {

// A compressor's finished cluster: data, tail and tail CRC in one buffer.
struct CompressedCluster {
  bases::types::Bytes buffer;
  // Where the tail lies in the buffer, and its length without CRC.
  bases::types::SizedOffset tail;
  ClusterIdx index;
  // What the cluster counted in flight.
  Size held = 0;
};

// The bytes of the cluster's contents that are held in memory (not read from a file when written).
Size held_in_memory(ClusterCreator& cluster);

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
  PipelineShared(std::size_t in_flight_bound, std::shared_ptr<Progress> progress, Compression compression)
      : in_flight(in_flight_bound, IN_FLIGHT_MEMORY_BOUND), progress(std::move(progress)), compression(compression) {}

  // Set once, before any thread starts.
  void set_closers(bases::sync::Closer queue, bases::sync::Closer channel) {
    queue_closer_ = std::move(queue);
    channel_closer_ = std::move(channel);
  }

  // Keeps the first failure only: later ones are consequences of the stop it causes.
  void fail(std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(error);
    }
    stop();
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

 private:
  mutable std::mutex mutex_;
  std::exception_ptr failure_;
  bases::sync::Closer queue_closer_;
  bases::sync::Closer channel_closer_;
};

// The failure text when a blob's source yields another length than it declared.
[[noreturn]] void throw_size_mismatch(ClusterIdx cluster, std::size_t blob, Size declared, Size yielded,
                                      bool at_least);

}  // namespace velmor::creator::content_pack::clusterwriter
