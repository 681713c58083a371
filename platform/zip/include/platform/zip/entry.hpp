// What the central directory says of one entry, in the terms a converter needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip/central_header.hpp"

namespace platform::zip {

// Compression methods.
enum class Method : std::uint16_t {
  Stored = 0,
  Deflate = 8,
  Deflate64 = 9,
  Bzip2 = 12,
  Lzma = 14,
  Zstd = 93,
  Xz = 95,
};
inline constexpr std::uint16_t zstd_old_method = 20;  // the id zstd had before 93

// Host systems, the high byte of "version made by".
inline constexpr std::uint8_t host_dos = 0;
inline constexpr std::uint8_t host_unix = 3;

// General-purpose flags.
inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_utf8 = 0x0800;

struct Entry {
  CentralHeader header;
  std::string name;  // decoded as decode_entry_name says

  std::uint8_t host() const { return static_cast<std::uint8_t>(header.version_made_by >> 8); }
  std::uint16_t method() const { return header.method; }
  bool is_stored() const { return header.method == static_cast<std::uint16_t>(Method::Stored); }
  bool is_encrypted() const { return (header.flags & flag_encrypted) != 0; }
  // The name ends in "/" or a backslash.
  bool is_dir() const;
  std::uint64_t compressed_size() const { return header.compressed_size; }
  std::uint64_t uncompressed_size() const { return header.uncompressed_size; }
  // Unix hosts: the upper 16 bits of the external attributes as stored; MS-DOS hosts: 0o40775 for a
  // directory, 0o100664 otherwise, within 0o555 when read-only; none for other hosts or no attributes.
  std::optional<std::uint32_t> unix_mode() const;
  // The last extended-timestamp field's modification time, when that field carries one.
  std::optional<std::uint32_t> extended_mtime() const;
  // The MS-DOS date and time read as UTC, in seconds since 1970; none when they are no valid date.
  std::optional<std::uint64_t> dos_mtime() const;
};

// Whether the method is one open_entry decodes.
bool method_supported(std::uint16_t method);
// "stored", "deflate", ...: how errors name a method; "method N" for others.
std::string method_name(std::uint16_t method);

// Seconds since 1970 of an MS-DOS date and time; none for an invalid one (a second of 60 reads as 58).
std::optional<std::uint64_t> dos_datetime_to_unix(std::uint16_t date, std::uint16_t time);

}  // namespace platform::zip
