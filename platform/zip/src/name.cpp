/*
 * Turns the raw name bytes of a central header into UTF-8. decode_entry_name tries the sources in
 * order: a Unicode Path field that matches the name, the UTF-8 flag, unflagged bytes that happen
 * to be valid UTF-8, and last code page 437. The first that applies wins, so the order decides
 * what an ambiguous name reads as.
 */
#include "platform/zip/name.hpp"

#include <array>
#include <optional>

#include "platform/zip/crc32.hpp"
#include "platform/zip/entry.hpp"
#include "platform/zip/extra_field.hpp"
#include "platform/zip/le.hpp"

#include "velmor/bases/text.hpp"

namespace platform::zip {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> cp437_high{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The Unicode Path field: a version byte (1), the CRC-32 of the header's name, the name in UTF-8.
constexpr std::uint8_t unicode_path_version = 1;
// One version byte plus four CRC bytes; the rest of the field is the name.
constexpr std::size_t unicode_path_header = 5;

std::optional<std::string> unicode_path(const CentralHeader& header) {
  for (const ExtraField& f : extra_fields(header.extra)) {
    if (f.id != unicode_path_id || f.data.size() < unicode_path_header || f.data[0] != unicode_path_version) continue;
    const std::uint32_t name_crc = crc32_update(0, header.name);
    // The CRC ties the field to the name it was written for. After a rename by a tool that left
    // the field alone it no longer matches, and the field is passed over in favour of a later one
    // or the header's own name.
    if (le32(f.data, 1) != name_crc) continue;
    return decode_utf8_lossy(f.data.subspan(unicode_path_header));
  }
  return std::nullopt;
}

}  // namespace

std::string decode_entry_name(const CentralHeader& header) {
  if (auto name = unicode_path(header)) return std::move(*name);
  const std::span<const std::uint8_t> raw = header.name;
  // A flagged name stays UTF-8 even when malformed: bad bytes become replacement characters and
  // code page 437 is not tried.
  if (header.flags & flag_utf8) return decode_utf8_lossy(raw);
  // Many tools write UTF-8 without the flag; text in code page 437 is almost never valid UTF-8 (and
  // ASCII reads the same either way).
  const std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
  if (velmor::bases::text::is_utf8(text)) return std::string(text);
  return decode_cp437(raw);
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  std::string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < text.size();) {
    const velmor::bases::text::Utf8Sequence sequence = velmor::bases::text::decode_utf8(text, i);
    if (sequence.length != 0) {
      out.append(text.substr(i, sequence.length));
      i += sequence.length;
    } else {
      // One replacement per maximal invalid prefix.
      out += replacement_character;
      // The loop advances by this length alone here, so it has to be at least 1 for a broken
      // sequence.
      i += sequence.broken_length;
    }
  }
  return out;
}

std::string decode_cp437(std::span<const std::uint8_t> b) {
  std::string out;
  out.reserve(b.size());
  for (const std::uint8_t c : b) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The table starts at byte 0x80: byte 0xE1 takes index 0x61, which is U+00DF, and is
      // appended as the two bytes C3 9F.
      velmor::bases::text::append_utf8(out, cp437_high[c - 0x80]);
    }
  }
  return out;
}

}  // namespace platform::zip
