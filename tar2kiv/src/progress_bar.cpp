/*
 * Gives the input bar the cluster bars' style and puts all three bars into one display, returned
 * with the handles that feed it.
 */
#include "progress_bar.hpp"

namespace tar2kiv {

namespace pg = platform::progress;

pg::Bar new_size_bar(std::optional<std::uint64_t> length) { return pg::Bar(length); }

ProgressDisplay build_progress_display(pg::Bar size_bar) {
  ProgressDisplay out;
  out.display = std::make_unique<pg::MultiProgress>();
  const convert::ClusterBars clusters = convert::make_cluster_bars();
  size_bar.set_style(clusters.style.with_template_replaced(size_template));
  size_bar.set_prefix(size_prefix);
  // Added before the cluster bars, so it is shown above them.
  out.size = out.display->add(size_bar);
  clusters.add_to(*out.display);
  out.progress = std::make_shared<ProgressBar>(clusters.compressed, clusters.uncompressed);
  return out;
}

}  // namespace tar2kiv
