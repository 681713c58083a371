// The body of one compressor thread.
#pragma once

#include <memory>

#include "pipeline.hpp"
#include "velmor/bases/sync/channel.hpp"

namespace velmor::creator::content_pack::clusterwriter {

// Compresses clusters from the queue until it ends, sending each to the writer. A failure is
// handed to the pipeline, which stops everything.
void run_compressor(bases::sync::QueueReceiver<ClusterCreator> queue, bases::sync::ChannelSender<WriteTask> writer,
                    std::shared_ptr<PipelineShared> shared);

}  // namespace velmor::creator::content_pack::clusterwriter
