#include "output_name.hpp"

#include <cstdio>
#include <stdexcept>

namespace tar2kiv {
namespace {

constexpr std::string_view kExtension = ".kiv";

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
  const std::string name = std::string(stem(stem(last->name))) + std::string(kExtension);
  if (is_address(tar_file)) return name;
  // x.kiv would name the input itself, which the archive would then replace.
  if (name == last->name) return std::nullopt;
  return std::string(tar_file.substr(0, last->begin)) + name;
}

OutputName settle_output_name(const std::optional<std::string>& tar_file,
                              const std::optional<std::filesystem::path>& outfile) {
  if (outfile) return OutputName{outfile->string(), false};
  std::optional<std::string> inferred = tar_file ? infer_output_name(*tar_file) : std::nullopt;
  if (!inferred) throw std::runtime_error(std::string(kCannotInferName));
  return OutputName{std::move(*inferred), true};
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  char hex[16];
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = utf8_sequence_length(path, i);
    if (length == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(path[i]));
      out += hex;
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    const bool c1_control = length == 2 && c == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F || c1_control) {
          const unsigned code = c1_control ? static_cast<unsigned char>(path[i + 1]) : c;
          std::snprintf(hex, sizeof hex, "\\u{%x}", code);
          out += hex;
        } else {
          out.append(path.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

}  // namespace tar2kiv
