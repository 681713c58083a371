// The cluster pipeline: N compressor threads ("ClusterComp <i>") fed by a queue of full clusters,
// and one writer thread ("Cluster writer") that owns the output and writes every cluster in the
// order its task arrives.
//
// Clusters, raw and compressed, count as in flight from the hand-over until the writer has written
// them; at most 2 x N are in flight, holding at most in_flight_memory_bound bytes of in-memory
// contents between them (a single cluster may hold more): the creating thread waits in
// write_cluster for room. The first
// failure of any thread stops the whole pipeline (queue and channel closed, a waiting creating
// thread woken) and is what write_cluster and finalize report. Destroying a proxy that was not
// finalised stops the pipeline, joins every thread and drops the output.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/content_pack/cluster.hpp"
#include "velmor/creator/content_pack/progress.hpp"

namespace velmor::creator::content_pack::clusterwriter {

using Output = std::unique_ptr<bases::write::private_::OutStream>;
using ClusterPointers = std::vector<bases::types::Late<bases::types::SizedOffset>>;

struct WriterResult {
  Output output;
  // Indexed by cluster index; each points at its cluster's tail.
  ClusterPointers cluster_pointers;
};

// Told, once and from the failing thread, that the pipeline has stopped on a failure: the creating
// thread may be waiting on its own input and learns of it only at its next call otherwise.
using FailureNotice = std::function<void()>;

// In-memory content held by the clusters in flight, at most. Raw clusters gather up to 64 MiB of
// contents and a content alone may be as large, so a bound on their count alone bounds no memory.
inline constexpr Size in_flight_memory_bound = 192 * 1024 * 1024;

// Hardware threads available to the process minus one, at least 1; 7 when unknown.
std::size_t default_compressor_count();

class ClusterWriterProxy {
 public:
  // `output` stands where the first cluster begins; positions are taken from it. The compressed form
  // of a large cluster waits in an unnamed file in `spill_dir` (the temporary directory when empty).
  ClusterWriterProxy(Output output, Compression compression, std::size_t compressor_count,
                     std::shared_ptr<Progress> progress, std::filesystem::path spill_dir = {});
  ClusterWriterProxy(ClusterWriterProxy&&) noexcept;
  ClusterWriterProxy& operator=(ClusterWriterProxy&&) noexcept;
  ~ClusterWriterProxy();

  // Creating thread only. Waits here while 2 × N clusters, raw or compressed, are handed over and
  // not yet written.
  void write_cluster(ClusterCreator cluster, bool compressed);

  // Lets the threads finish what they were given, joins them and hands back the output.
  WriterResult finalize() &&;

  std::size_t in_flight_bound() const;

  // Any thread. Replaces the notice set before; called at once when the pipeline has failed already.
  void set_failure_notice(FailureNotice notice);
  // Throws the failure that stopped the pipeline, when one did.
  void throw_if_failed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::creator::content_pack::clusterwriter
