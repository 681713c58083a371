// Feeds tar2kiv's three bars from several threads as a conversion does, then ends.
#include <thread>
#include <vector>

#include "progress_bar.hpp"

int main() {
  tar2kiv::ProgressDisplay p = tar2kiv::build_progress_display(tar2kiv::new_size_bar(1000));
  constexpr int compressed = 12;
  constexpr int raw = 3;
  for (int i = 0; i < compressed; ++i) p.progress->new_cluster(static_cast<std::uint32_t>(i), true);
  // Raw clusters continue the numbering: 0 to 11 are compressed, 12 to 14 raw.
  for (int i = 0; i < raw; ++i) p.progress->new_cluster(static_cast<std::uint32_t>(compressed + i), false);
  std::vector<std::thread> compressors;
  for (int t = 0; t < 3; ++t) {
    compressors.emplace_back([&p, t] {
      // Each thread takes every third cluster from its own start, so thread 1 handles 1, 4, 7 and
      // 10 and none is handled twice.
      for (int i = t; i < compressed; i += 3) p.progress->handle_cluster(static_cast<std::uint32_t>(i), true);
    });
  }
  std::thread writer([&p] {
    for (int i = 0; i < raw; ++i) p.progress->handle_cluster(static_cast<std::uint32_t>(compressed + i), false);
  });
  // Ten steps of 100 fill the bar's 1000 exactly.
  for (int i = 0; i < 10; ++i) p.size.inc(100);
  for (auto& t : compressors) t.join();
  writer.join();
  return 0;
}
