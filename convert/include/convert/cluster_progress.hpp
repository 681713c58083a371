// The two cluster bars of both converters and the progress object of the archive creator that
// moves them: clusters opened (length) and taken up (position), compressed and raw apart.
#pragma once

#include <cstdint>

#include "platform/progress/progress.hpp"
#include "velmor/creator/content_pack/progress.hpp"

namespace convert {

inline constexpr const char* cluster_template = "{prefix} : [{wide_bar:.cyan/blue}] {pos:7} / {len:7}";
inline constexpr const char* default_progress_chars = "#+- ";
inline constexpr const char* compressed_prefix = "Compressed Cluster  ";
inline constexpr const char* uncompressed_prefix = "Uncompressed Cluster";

// Safe from every creation thread at once.
class ClusterProgress : public velmor::creator::content_pack::Progress {
 public:
  ClusterProgress(platform::progress::Bar compressed, platform::progress::Bar uncompressed);

  void new_cluster(std::uint32_t cluster_idx, bool compressed) override;
  void handle_cluster(std::uint32_t cluster_idx, bool compressed) override;

  const platform::progress::Bar& compressed() const { return compressed_; }
  const platform::progress::Bar& uncompressed() const { return uncompressed_; }

 private:
  platform::progress::Bar compressed_;
  platform::progress::Bar uncompressed_;
};

// The cluster style and the two cluster bars at length 0, not yet shown.
struct ClusterBars {
  platform::progress::Style style;
  platform::progress::Bar compressed;
  platform::progress::Bar uncompressed;

  // Shows the compressed bar, then the uncompressed one, below what the display holds.
  void add_to(platform::progress::MultiProgress& display) const;
};
ClusterBars make_cluster_bars();

}  // namespace convert
