#include "output_name.hpp"

#include <cstdio>
#include <stdexcept>

namespace tar2kiv {
namespace {

constexpr std::string_view kiv_extension = ".kiv";

// A path's last component when it is a name: not "." or "..", not the root, trailing "/" and "."
// components ignored. `begin` is where the name starts in the path.
struct LastName {
  std::size_t begin = 0;
  std::string_view name;
};

std::optional<LastName> last_name(std::string_view path) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view component = path.substr(begin, end - begin);
    if (component == "..") return std::nullopt;
    if (component != ".") return LastName{begin, component};
    end = begin;  // "." names nothing: look further left
  }
}

// The name without its extension: the text before the last ".", unless that "." is the first character
// or the name is "..".
std::string_view stem(std::string_view name) {
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// The first component, compared whole: "http:" and "https:" followed by "/" or by nothing.
bool is_address(std::string_view path) {
  const std::string_view first = path.substr(0, path.find('/'));
  return first == "http:" || first == "https:";
}

}  // namespace

std::optional<std::string> infer_output_name(std::string_view tar_file) {
  if (tar_file == "-") return std::nullopt;
  const std::optional<LastName> last = last_name(tar_file);
  if (!last) return std::nullopt;
  // Two extensions go, so that archive.tar.gz gives archive.kiv.
  const std::string name = std::string(stem(stem(last->name))) + std::string(kiv_extension);
  if (is_address(tar_file)) return name;
  // x.kiv would name the input itself, which the archive would then replace.
  if (name == last->name) return std::nullopt;
  return std::string(tar_file.substr(0, last->begin)) + name;
}

OutputName settle_output_name(const std::optional<std::string>& tar_file,
                              const std::optional<std::filesystem::path>& outfile) {
  if (outfile) return OutputName{outfile->string(), false};
  std::optional<std::string> inferred = tar_file ? infer_output_name(*tar_file) : std::nullopt;
  if (!inferred) throw std::runtime_error(std::string(cannot_infer_name));
  return OutputName{std::move(*inferred), true};
}

}  // namespace tar2kiv
