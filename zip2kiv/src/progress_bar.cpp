/*
 * Builds the entries bar in the cluster bars' style, adds it before them so that it stands on top,
 * and hands all three to the progress object.
 */
#include "progress_bar.hpp"

namespace zip2kiv {

namespace pg = platform::progress;

ProgressDisplay build_progress_display(std::uint64_t entry_count) {
  ProgressDisplay out;
  out.display = std::make_unique<pg::MultiProgress>();
  const convert::ClusterBars clusters = convert::make_cluster_bars();
  const pg::Bar entries(entry_count);
  entries.set_style(clusters.style.with_template_replaced(entries_template));
  out.display->add(entries);
  clusters.add_to(*out.display);
  out.progress = std::make_shared<ProgressBar>(clusters.compressed, clusters.uncompressed, entries);
  return out;
}

}  // namespace zip2kiv
