// zip2kiv's progress bars: entries begun, compressed clusters, raw clusters.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/cluster_progress.hpp"
#include "platform/progress/progress.hpp"

namespace zip2kiv {

inline constexpr const char* entries_template = "{elapsed} / {duration} : [{wide_bar:.cyan/blue}] {pos:7} / {len:7}";

// The creator's progress object: the two cluster bars, and the entries bar that the conversion moves.
class ProgressBar final : public convert::ClusterProgress {
 public:
  ProgressBar(platform::progress::Bar compressed, platform::progress::Bar uncompressed, platform::progress::Bar entries)
      : ClusterProgress(std::move(compressed), std::move(uncompressed)), entries_(std::move(entries)) {}

  const platform::progress::Bar& entries() const { return entries_; }

 private:
  platform::progress::Bar entries_;
};

// The display is declared first so that it ends last: its final redraw shows every bar's last state.
struct ProgressDisplay {
  std::unique_ptr<platform::progress::MultiProgress> display;
  std::shared_ptr<ProgressBar> progress;
};

// Shows, top to bottom, the entries bar (length: the number of entries), the compressed-cluster bar
// and the uncompressed-cluster bar.
ProgressDisplay build_progress_display(std::uint64_t entry_count);

}  // namespace zip2kiv
