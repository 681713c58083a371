/*
 * Decodes, checks and writes UTF-8, and quotes arbitrary bytes for messages. decode_utf8 is the
 * base: is_utf8 and quote step through the text by the length it returns, and a length of 0 marks
 * an invalid sequence.
 */
#include "velmor/bases/text.hpp"

#include <cstdio>

namespace velmor::bases::text {

// The index at must lie inside text.
Utf8Sequence decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, lead, 0};
  std::size_t length = 0;
  char32_t value = 0;
  // Leads 0xC0 and 0xC1 are left out since they could only encode values below 0x80, which take
  // one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The third field tells how many bytes were good before the break: E2 82 at the end of the
    // text gives 2.
    if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) return {0, 0, i};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past the Unicode range and surrogates: E0 80 80 decodes to 0,
  // below the 0x800 a three-byte form must reach, and ED A0 80 decodes to 0xD800.
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {length, value, 0};
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decode_utf8(text, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Does not check for surrogates or values above 0x10FFFF, so the caller must pass a valid code
// point. U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string quote(std::string_view path) {
  std::string out = "\"";
  char hex[16];
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = decode_utf8(path, i).length;
    if (length == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(path[i]));
      out += hex;
      // Steps one byte only, so that a valid character right after the bad byte is still found.
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    const bool c1_control = length == 2 && c == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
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

}  // namespace velmor::bases::text
