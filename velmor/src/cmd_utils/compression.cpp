/*
 * Parses a compression argument such as "zstd=19" into a setting and explains bad ones.
 * compression_arg_parser splits at the first "=", ignores case in the name and throws
 * InvalidCompression for an unknown algorithm or a bad level. compression_tips then takes the same
 * text with that error and suggests a correction, while list_compressions prints the choices.
 */
#include "velmor/cmd_utils/compression.hpp"

#include <cstdint>
#include <iostream>
#include <optional>

namespace velmor::cmd_utils {

namespace {

constexpr std::string_view empty_integer_error = "cannot parse integer from empty string";
constexpr std::string_view invalid_digit = "invalid digit found in string";
constexpr std::string_view too_large = "number too large to fit in target type";
constexpr std::string_view too_small = "number too small to fit in target type";

// These bounds are repeated as text in compression_tips and list_compressions, so a change here
// must be made there too.
constexpr std::int64_t lz4_max = 15;
constexpr std::int64_t lzma_max = 9;
constexpr std::int64_t zstd_min = -22;
constexpr std::int64_t zstd_max = 22;

// Reads "[+|-]digits" within [min, max]; a "-" is only a sign when negative values are allowed.
// The reason texts follow the integer parsing of 32-bit targets: a value beyond 32 bits is "too large"
// (or "too small") whatever the algorithm's own bound.
std::int32_t parse_level(std::string_view text, std::int64_t min, std::int64_t max) {
  if (text.empty()) throw InvalidCompression::level(std::string(empty_integer_error));
  bool negative = false;
  // Where min is 0 the "-" stays in the text and fails as a digit: "lz4=-1" reports an invalid
  // digit, not a number that is too small.
  if (text.front() == '+' || (min < 0 && text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    // A lone sign counts as an invalid digit, not as an empty string.
    if (text.empty()) throw InvalidCompression::level(std::string(invalid_digit));
  }
  // Accumulate with saturation so that 4294967296 and longer still give "too large".
  constexpr std::int64_t cap = std::int64_t{1} << 40;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') throw InvalidCompression::level(std::string(invalid_digit));
    // Past the cap the value stops growing, which keeps it far from overflow, but the loop goes on
    // so that a later non-digit is still reported.
    if (value < cap) value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value > max) throw InvalidCompression::level(std::string(too_large));
  if (value < min) throw InvalidCompression::level(std::string(too_small));
  return static_cast<std::int32_t>(value);
}

// Changes only A to Z and leaves other bytes alone, whatever the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

InvalidCompression::InvalidCompression(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  // For a level error text_ is the reason; for an algorithm error it is the name that was not
  // recognised.
  message_ = (kind_ == Kind::Level ? "Invalid compression level: " : "Invalid compression algorithm: ") + text_;
}

std::string InvalidCompression::debug() const { return (kind_ == Kind::Level ? "Level(" : "Algorithm(") + text_ + ")"; }

creator::Compression compression_arg_parser(std::string_view text) {
  const auto eq = text.find('=');
  // Without "=", eq is npos and substr takes the whole text.
  const std::string algorithm = ascii_lower(text.substr(0, eq));
  std::optional<std::string_view> level;
  // "zstd=" yields an empty level, which parse_level rejects, while plain "zstd" yields none and
  // gets the default of 5.
  if (eq != std::string_view::npos) level = text.substr(eq + 1);

  if (algorithm == "none") return creator::Compression::none();
  if (algorithm == "lz4") {
    return creator::Compression::lz4(level ? parse_level(*level, 0, lz4_max) : 3);
  }
  if (algorithm == "lzma") {
    return creator::Compression::lzma(level ? parse_level(*level, 0, lzma_max) : 9);
  }
  if (algorithm == "zstd") {
    return creator::Compression::zstd(level ? parse_level(*level, zstd_min, zstd_max) : 5);
  }
  // Reports the lowercased name, so "ZIP" shows as "zip".
  throw InvalidCompression::algorithm(algorithm);
}

std::string compression_tips(std::string_view text, const InvalidCompression& error) {
  if (error.kind() == InvalidCompression::Kind::Level) {
    const std::string algorithm = ascii_lower(text.substr(0, text.find('=')));
    if (algorithm == "lz4") return "lz4 takes a level from 0 to 15, as in 'lz4=9'";
    if (algorithm == "lzma") return "lzma takes a level from 0 to 9, as in 'lzma=6'";
    // Level errors arise only for lz4, lzma and zstd, so zstd is what remains here.
    return "zstd takes a level from -22 to 22, as in 'zstd=19'";
  }
  // "-c=zstd" gives the value "=zstd": a short option takes no "=".
  if (text.size() > 1 && text.front() == '=') {
    const std::string rest(text.substr(1));
    return "the value starts with '=': write '-c " + rest + "' or '--compression=" + rest + "'";
  }
  // "zstd:19", "zstd 19", "zstd-19": a level joined by something other than "=".
  const auto joint = text.find_first_of(": -,/");
  // A joint at position 0 has no name in front of it, so such text gets the general tip.
  if (joint != std::string_view::npos && joint > 0) {
    const std::string algorithm = ascii_lower(text.substr(0, joint));
    if (algorithm == "none") return "none takes no level: write 'none'";
    if (algorithm == "lz4" || algorithm == "lzma" || algorithm == "zstd") {
      // The rest is echoed as typed and not checked: "LZ4:9" suggests 'lz4=9', and "zstd:abc"
      // suggests 'zstd=abc'.
      return "a level follows '=': write '" + algorithm + "=" + std::string(text.substr(joint + 1)) + "'";
    }
  }
  return "the algorithms are none, lz4, lzma and zstd, given as ALGO or ALGO=LEVEL (e.g. 'zstd=19')";
}

void list_compressions(std::ostream& out) {
  // The defaults named here must match those in compression_arg_parser: 3, 9 and 5.
  out << "Available compressions :\n"
         " - None\n"
         " - lz4 (level 0->15)\n"
         " - lzma (level 0->9)\n"
         " - zstd (level -22->22)\n"
         "\n"
         "Give one as ALGO or ALGO=LEVEL, e.g. -c zstd=19 or --compression=lz4=9;\n"
         "none takes no level. Without a level: lz4 3, lzma 9, zstd 5.\n";
}

void list_compressions() { list_compressions(std::cout); }

}  // namespace velmor::cmd_utils
