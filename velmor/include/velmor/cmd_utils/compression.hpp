// The --compression option shared by the converters: "<algorithm>[=<level>]".
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>

#include "velmor/creator/compression.hpp"

namespace velmor::cmd_utils {

// Why a compression text was refused. The command-line layer shows what() with the option and the value.
class InvalidCompression : public std::exception {
 public:
  enum class Kind { Level, Algorithm };

  static InvalidCompression level(std::string why) { return {Kind::Level, std::move(why)}; }
  static InvalidCompression algorithm(std::string name) { return {Kind::Algorithm, std::move(name)}; }

  Kind kind() const { return kind_; }
  // The reason for a level, the lower-cased algorithm part for an algorithm.
  const std::string& text() const { return text_; }
  // "Invalid compression level: ..." or "Invalid compression algorithm: ...".
  const char* what() const noexcept override { return message_.c_str(); }
  // "Level(...)" or "Algorithm(...)".
  std::string debug() const;

 private:
  InvalidCompression(Kind kind, std::string text);

  Kind kind_;
  std::string text_;
  std::string message_;
};

// The option's help: the plain help text, then the form of its value.
inline constexpr std::string_view compression_help =
    "Set compression algorithm to use: ALGO or ALGO=LEVEL, e.g. zstd=19 or lz4=9 (none takes no level; "
    "see --list-compressions)";

// The same for the man page, with every level range.
inline constexpr std::string_view compression_man_text =
    "Set compression algorithm to use. COMPRESSION is ALGO or ALGO=LEVEL: none (no compression; it takes no "
    "level), lz4 (levels 0 to 15, 3 when none is given), lzma (0 to 9, default 9) or zstd (-22 to 22, default "
    "5); for example zstd=19 or lz4=9. The name is not case-sensitive.";

// Throws InvalidCompression. Without a level: lz4 3, lzma 9, zstd 5; "none" ignores any level.
creator::Compression compression_arg_parser(std::string_view text);

// What to write instead of a refused text, one tip per line (empty when there is nothing to add).
std::string compression_tips(std::string_view text, const InvalidCompression& error);

// The five lines of the --list-compressions output, then a footer on how to give a level.
void list_compressions(std::ostream& out);
void list_compressions();

}  // namespace velmor::cmd_utils
