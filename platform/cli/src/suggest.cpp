/*
 * Finds the known name closest to a mistyped one. nearest first scores each candidate with
 * edit_distance and, only when none is close enough, falls back to the single candidate that the
 * typed text begins, because a short abbreviation is many edits away from its full name.
 */
#include "platform/cli/suggest.hpp"

#include <algorithm>
#include <numeric>

namespace platform::cli {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the optimal-string-alignment table.
  std::vector<std::size_t> before(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  std::iota(prev.begin(), prev.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // Two swapped neighbours count as one edit, read from the row two back: "ab" to "ba" costs
      // 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cur[j] = std::min(cur[j], before[j - 2] + 1);
    }
    // The finished row becomes prev and the oldest one is overwritten next, so the result is in
    // prev, even for an empty a.
    std::swap(before, prev);
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::optional<std::string> nearest(std::string_view typed, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (const std::string& c : candidates) {
    const std::size_t d = edit_distance(typed, c);
    // A third of the longer name, at least one edit, keeps unrelated names out.
    const std::size_t limit = std::max<std::size_t>(1, std::max(typed.size(), c.size()) / 3);
    if (d > limit) continue;
    // Strictly less, so the earlier candidate wins a tie.
    if (!best || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  if (best) return best;
  // A unique candidate that the typed name begins, as an abbreviation.
  const std::string_view body = typed.substr(
      typed.find_first_not_of('-') == std::string_view::npos ? typed.size() : typed.find_first_not_of('-'));
  if (body.size() < 3) return std::nullopt;
  for (const std::string& c : candidates) {
    if (c.size() > typed.size() && c.compare(0, typed.size(), typed) == 0) {
      // A second match makes the abbreviation ambiguous, so nothing is suggested.
      if (best) return std::nullopt;
      best = c;
    }
  }
  return best;
}

}  // namespace platform::cli
