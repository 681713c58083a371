// tar2kiv's progress bars: input bytes, compressed clusters, raw clusters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "convert/cluster_progress.hpp"
#include "platform/progress/progress.hpp"

namespace tar2kiv {

inline constexpr const char* size_template =
    "{elapsed} / {duration} : [{wide_bar:.cyan/blue}] {bytes:7} / {total_bytes:7}";
inline constexpr const char* size_prefix = "Size";

// The progress object of the archive creator: the two cluster bars.
using ProgressBar = convert::ClusterProgress;

// The input bar, made when the input is opened and shown once the display is built: its length is the
// file's size, none for standard input and URLs. The input wrapper adds each read's byte count to it.
platform::progress::Bar new_size_bar(std::optional<std::uint64_t> length);

// The display and what feeds it. The display is declared first so that it ends last: its final
// redraw then shows every bar in its last state.
struct ProgressDisplay {
  std::unique_ptr<platform::progress::MultiProgress> display;
  platform::progress::Bar size;
  std::shared_ptr<ProgressBar> progress;  // the creator's progress object
};

// Shows, top to bottom, the size bar, the compressed-cluster bar and the uncompressed-cluster bar.
ProgressDisplay build_progress_display(platform::progress::Bar size_bar);

}  // namespace tar2kiv
