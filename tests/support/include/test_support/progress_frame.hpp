// The last frame of a converter's progress bars, as drawn on a terminal.
#pragma once

#include <optional>
#include <string>

namespace kiv_test {

// Each bar with its escapes: the first (entries or bytes), the compressed clusters', and the raw
// clusters' to the end of the output.
struct ProgressFrame {
  std::string first;
  std::string compressed;
  std::string raw;
};

// None when a bar of the frame is missing.
inline std::optional<ProgressFrame> last_progress_frame(const std::string& out) {
  const std::size_t raw = out.rfind("Uncompressed Cluster : [");
  if (raw == std::string::npos) return std::nullopt;
  const std::size_t compressed = out.rfind("Compressed Cluster   : [", raw);
  if (compressed == std::string::npos || compressed < 6) return std::nullopt;
  // The first bar's line starts with the erase that begins each line of a frame.
  const std::size_t first = out.rfind("\x1b[2K", compressed - 6);
  if (first == std::string::npos) return std::nullopt;
  return ProgressFrame{out.substr(first, compressed - first), out.substr(compressed, raw - compressed),
                       out.substr(raw)};
}

}  // namespace kiv_test
