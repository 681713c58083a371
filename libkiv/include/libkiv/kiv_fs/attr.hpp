// The attributes the filesystem answers for lookup and getattr, and their form for the kernel.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "libkiv/common/entry_type.hpp"

namespace libkiv::kiv_fs {

using common::entry_type::EntryType;

// Write bits cleared, every other bit of the rights kept: the archive is read-only.
inline constexpr std::uint16_t read_only_mask = 0xFF6D;  // 0o177555
inline constexpr std::uint64_t block_unit = 512;
inline constexpr std::uint64_t block_granule = 4096;
inline constexpr std::uint32_t entry_block_size = 512;

// Seconds since the Unix epoch.
struct Time {
  std::int64_t seconds = 0;
  auto operator<=>(const Time&) const = default;
};

struct Attr {
  std::uint64_t ino = 0;
  EntryType kind = EntryType::File;
  std::uint64_t size = 0;
  // In 512-byte units.
  std::uint64_t blocks = 0;
  Time atime, mtime, ctime, crtime;
  std::uint16_t perm = 0;
  std::uint32_t nlink = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t rdev = 0;
  std::uint32_t blksize = 0;
  std::uint32_t flags = 0;

  bool operator==(const Attr&) const = default;
};

// 8 blocks of 512 bytes for every started 4096 bytes.
std::uint64_t blocks_of(std::uint64_t size);

// The modification time of an mtime property; values past what a time holds become the latest
// time that can be held.
Time time_of(std::uint64_t mtime);

// The fixed attributes of inode 1.
Attr root_attr();

// The file-type bits of a kind (S_IFREG, S_IFDIR, S_IFLNK).
mode_t file_type_bits(EntryType kind);

// The mode's file type comes from the kind alone: type bits carried in the rights would
// otherwise mix with it into another type.
mode_t mode_of(const Attr& attr);
struct stat to_stat(const Attr& attr);

}  // namespace libkiv::kiv_fs
