// The body of the "Cluster writer" thread of the cluster pipeline.
#pragma once

#include <memory>
#include <optional>

#include "pipeline.hpp"
#include "velmor/bases/sync/channel.hpp"
#include "velmor/creator/content_pack/cluster_pipeline.hpp"

namespace velmor::creator::content_pack::clusterwriter {

// Writes every task in arrival order until the channel ends, then stores the output and the
// cluster pointers in `result`. A failure is handed to the pipeline and the output is dropped.
void run_writer(Output output, bases::sync::ChannelReceiver<WriteTask> tasks, std::shared_ptr<PipelineShared> shared,
                std::optional<WriterResult>& result);

}  // namespace velmor::creator::content_pack::clusterwriter
