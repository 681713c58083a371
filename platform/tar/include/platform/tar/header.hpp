// The 512-byte tar header block: field offsets and sizes, and the readers of its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::tar::header {

inline constexpr std::size_t block_size = 512;

struct Field {
  std::size_t offset;
  std::size_t size;
};

// ustar (and the pre-POSIX fields it extends).
inline constexpr Field name{0, 100};
inline constexpr Field mode{100, 8};
inline constexpr Field uid{108, 8};
inline constexpr Field gid{116, 8};
inline constexpr Field size{124, 12};
inline constexpr Field mtime{136, 12};
inline constexpr Field checksum{148, 8};
inline constexpr Field typeflag{156, 1};
inline constexpr Field linkname{157, 100};
inline constexpr Field magic{257, 6};
inline constexpr Field version{263, 2};
inline constexpr Field prefix{345, 155};

// The old GNU format reuses the prefix area: four sparse entries, a continuation flag, the real size.
inline constexpr Field gnu_sparse{386, 96};
inline constexpr std::size_t gnu_sparse_entry_size = 24;  // 12-byte offset, 12-byte length
inline constexpr Field gnu_is_extended{482, 1};
inline constexpr Field gnu_real_size{483, 12};
// A sparse continuation block: 21 more entries and its own continuation flag.
inline constexpr Field gnu_ext_sparse{0, 504};
inline constexpr Field gnu_ext_is_extended{504, 1};

inline constexpr std::string_view ustar_magic{"ustar\0", 6};
inline constexpr std::string_view ustar_version{"00", 2};

using Block = std::span<const std::uint8_t, block_size>;

inline std::span<const std::uint8_t> field(std::span<const std::uint8_t> block, Field f) {
  return block.subspan(f.offset, f.size);
}

// The text of a field up to its first NUL.
std::string_view text(std::span<const std::uint8_t> block, Field f);

// A numeric field: octal digits (leading blanks, ended by NUL or blank; all blank is 0) or
// base-256 (high bit of the first byte set). False when malformed, negative or over 64 bits.
bool parse_number(std::span<const std::uint8_t> field, std::uint64_t& value);
// A base-256 field led by 0xFF: a well-formed negative number (a date before 1970, for instance).
bool is_negative_number(std::span<const std::uint8_t> field);

bool is_zero_block(Block block);
// The stored checksum equals the unsigned or the signed byte sum with the checksum field as blanks.
bool checksum_matches(Block block);
// magic "ustar" NUL and version "00": a POSIX header (GNU and pre-POSIX headers are not).
bool is_ustar(Block block);

}  // namespace platform::tar::header
