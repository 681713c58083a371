/*
 * Turns the pack creator's cluster events into movement of two progress bars, picked by whether
 * the cluster is compressed, and builds those bars with a common style.
 */
#include "convert/cluster_progress.hpp"

namespace convert {

namespace pg = platform::progress;

ClusterProgress::ClusterProgress(pg::Bar compressed, pg::Bar uncompressed)
    : compressed_(std::move(compressed)), uncompressed_(std::move(uncompressed)) {}

// The index is ignored and calls are counted: three new clusters, one of them handled, show as 1 /
// 3.
void ClusterProgress::new_cluster(std::uint32_t, bool compressed) {
  (compressed ? compressed_ : uncompressed_).inc_length();
}

void ClusterProgress::handle_cluster(std::uint32_t, bool compressed) {
  (compressed ? compressed_ : uncompressed_).inc();
}

void ClusterBars::add_to(pg::MultiProgress& display) const {
  display.add(compressed);
  display.add(uncompressed);
}

ClusterBars make_cluster_bars() {
  pg::Style style = pg::Style::with_template(cluster_template);
  style.progress_chars(default_progress_chars);
  ClusterBars out{style, pg::Bar(0), pg::Bar(0)};
  out.compressed.set_style(style);
  out.compressed.set_prefix(compressed_prefix);
  out.uncompressed.set_style(style);
  out.uncompressed.set_prefix(uncompressed_prefix);
  return out;
}

}  // namespace convert
