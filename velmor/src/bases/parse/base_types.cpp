#include "velmor/bases/parse/base_types.hpp"

#include <algorithm>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::parse {
namespace {

bool is_utf8(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t c = s[i];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t min_cp[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_cp[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

PString PString::parse(Parser& parser) {
  const std::uint8_t n = parser.read_u8();
  const auto bytes = parser.read_slice(n);
  return PString{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::string PString::to_text() const {
  if (!is_utf8(bytes)) throw Error::utf8_decoding();
  return std::string(bytes.begin(), bytes.end());
}

types::FreeData Parsable<types::FreeData>::parse(Parser& parser) {
  types::FreeData out{};
  parser.read_data(out);
  return out;
}

}  // namespace velmor::bases::parse
