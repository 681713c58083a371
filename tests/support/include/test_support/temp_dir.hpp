// A directory of its own for one test, removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "test_support/read_file.hpp"

namespace kiv_test {

// Works in `dir` for the holder's life, and back where it was however the holder goes.
struct InDirectory {
  const std::filesystem::path before = std::filesystem::current_path();
  explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(before, ignored);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};

// The names directly inside `dir`, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct TempDir {
  std::filesystem::path path;

  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

  // Writes a file directly inside; returns its path.
  std::filesystem::path write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const {
    write_file(path / name, bytes);
    return path / name;
  }
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const {
    write_file(path / name, text);
    return path / name;
  }

  // The names directly inside, sorted.
  std::vector<std::string> names() const { return names_in(path); }
};

}  // namespace kiv_test
