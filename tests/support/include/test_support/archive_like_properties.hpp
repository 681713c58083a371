// The property and variant names of an archive-like directory pack, for tests and benchmarks that
// build one with velmor alone (without libkiv's schema).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kiv_test::archive_like {

enum class P : std::uint8_t {
  Name,
  Parent,
  Owner,
  Group,
  Rights,
  Mtime,
  Content,
  Size,
  FirstChild,
  NbChildren,
  Target
};
inline std::string_view to_string(P p) {
  static constexpr std::array<const char*, 11> names = {
      "name", "parent", "owner", "group", "rights", "mtime", "content", "size", "first_child", "nb_children", "target"};
  return names[static_cast<std::size_t>(p)];
}

enum class T : std::uint8_t { File, Dir, Link };
inline std::string_view to_string(T t) {
  static constexpr std::array<const char*, 3> names = {"file", "dir", "link"};
  return names[static_cast<std::size_t>(t)];
}

}  // namespace kiv_test::archive_like
