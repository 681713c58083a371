#include "velmor/creator/basic_creator/output_names.hpp"

#include <filesystem>

namespace velmor::creator::basic_creator {

namespace {

// Splits the last component's extension off: the text after its last dot, unless that dot is
// the component's first character.
std::pair<std::string, std::string> split_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= name_start) return {path, {}};
  return {path.substr(0, dot), path.substr(dot + 1)};
}

}  // namespace

std::string content_file_path(const std::string& outfile) {
  const auto [stem, extension] = split_extension(outfile);
  return stem + "." + extension + "vmrc";
}

std::string new_with_extension(const std::string& outfile) {
  const auto [stem, extension] = split_extension(outfile);
  return stem + "." + extension + ".vmrd";
}

std::string location_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace velmor::creator::basic_creator
