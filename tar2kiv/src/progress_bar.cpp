#include "progress_bar.hpp"

namespace tar2kiv {

namespace pg = platform::progress;

ProgressBar::ProgressBar(pg::Bar compressed, pg::Bar uncompressed)
    : compressed_(std::move(compressed)), uncompressed_(std::move(uncompressed)) {}

void ProgressBar::new_cluster(std::uint32_t, bool compressed) {
  (compressed ? compressed_ : uncompressed_).inc_length();
}

void ProgressBar::handle_cluster(std::uint32_t, bool compressed) {
  (compressed ? compressed_ : uncompressed_).inc();
}

void ProgressBar::handle_cluster_written(std::uint32_t) {}

void ProgressBar::content_added(std::uint64_t) {}

pg::Bar new_size_bar(std::optional<std::uint64_t> length) {
  return pg::Bar(length);
}

ProgressDisplay build_progress_display(pg::Bar size_bar) {
  ProgressDisplay out;
  out.display = std::make_unique<pg::MultiProgress>();
  pg::Style cluster_style = pg::Style::with_template(kClusterTemplate);
  cluster_style.progress_chars(kProgressChars);

  const pg::Bar compressed(0);
  compressed.set_style(cluster_style);
  compressed.set_prefix(kCompressedPrefix);
  const pg::Bar uncompressed(0);
  uncompressed.set_style(cluster_style);
  uncompressed.set_prefix(kUncompressedPrefix);

  size_bar.set_style(cluster_style.with_template_replaced(kSizeTemplate));
  size_bar.set_prefix(kSizePrefix);

  out.size = out.display->add(size_bar);
  out.display->add(compressed);
  out.display->add(uncompressed);
  out.progress = std::make_shared<ProgressBar>(compressed, uncompressed);
  return out;
}

}  // namespace tar2kiv
