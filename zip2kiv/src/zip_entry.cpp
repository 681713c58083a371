/*
 * Turns a zip entry's name, time and mode into the values the archive entry needs. The name is
 * checked and normalised component by component; time and mode fall back from the best source to a
 * fixed default.
 */
#include "zip_entry.hpp"

#include <vector>

namespace zip2kiv {

EntryPath entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return {EntryPath::Status::Invalid, {}};
  if (!name.empty() && name.front() == '/') return {EntryPath::Status::Invalid, {}};
  std::vector<std::string_view> kept;
  std::int64_t depth = 0;
  std::size_t at = 0;
  while (at <= name.size()) {
    const std::size_t end = std::min(name.find('/', at), name.size());
    const std::string_view component = name.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    depth += component == ".." ? -1 : 1;
    // Tested after every component, not once at the end: "a/../../x" goes 1, 0, -1 and is refused,
    // though its last component would bring it back to 0.
    if (depth < 0) return {EntryPath::Status::Invalid, {}};
    kept.push_back(component);
  }
  if (kept.empty() || kept.back() == "..") return {EntryPath::Status::Skip, {}};
  EntryPath out;
  for (const std::string_view c : kept) {
    if (!out.path.empty()) out.path += '/';
    out.path += c;
  }
  return out;
}

std::uint64_t entry_mtime(const platform::zip::Entry& entry) {
  if (const auto extended = entry.extended_mtime()) return *extended;
  return entry.dos_mtime().value_or(0);
}

std::uint64_t entry_mode(const platform::zip::Entry& entry) {
  return entry.unix_mode().value_or(entry.is_dir() ? default_dir_mode : default_mode);
}

}  // namespace zip2kiv
