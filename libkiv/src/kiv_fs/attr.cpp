/*
 * Converts between archive values and what the kernel expects of a file: type bits, block counts,
 * times and finally a whole struct stat. Sizes and times too large for the signed fields are
 * capped at the largest value they hold.
 */
#include "libkiv/kiv_fs/attr.hpp"

#include <limits>

namespace libkiv::kiv_fs {

mode_t file_type_bits(EntryType kind) {
  switch (kind) {
    case EntryType::File:
      return S_IFREG;
    case EntryType::Dir:
      return S_IFDIR;
    case EntryType::Link:
      return S_IFLNK;
  }
  // Reached only by a value outside the enum.
  return S_IFREG;
}

namespace {
constexpr mode_t permission_bits = 07777;
}  // namespace

std::uint64_t blocks_of(std::uint64_t size) {
  // The remainder is tested instead of adding before the division, which could wrap for a size
  // near the 64-bit limit. One byte takes a whole granule and 0 bytes take none.
  const std::uint64_t granules = size / block_granule + (size % block_granule != 0 ? 1 : 0);
  return granules * (block_granule / block_unit);
}

Time time_of(std::uint64_t mtime) {
  constexpr auto latest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Time{static_cast<std::int64_t>(mtime > latest ? latest : mtime)};
}

// The root has no record to read, so its attributes are fixed; 1 is the inode FUSE gives to the
// root of a mount.
Attr root_attr() {
  Attr attr;
  attr.ino = 1;
  attr.kind = EntryType::Dir;
  attr.size = 0;
  attr.blocks = 1;
  attr.perm = 0555;
  attr.nlink = 2;
  attr.uid = 1000;
  attr.gid = 1000;
  attr.blksize = 0;
  return attr;
}

// The mask keeps stray high bits of perm from changing the file type.
mode_t mode_of(const Attr& attr) { return file_type_bits(attr.kind) | (attr.perm & permission_bits); }

struct stat to_stat(const Attr& attr) {
  struct stat st {};
  st.st_ino = attr.ino;
  st.st_mode = mode_of(attr);
  st.st_nlink = attr.nlink;
  st.st_uid = attr.uid;
  st.st_gid = attr.gid;
  st.st_rdev = attr.rdev;
  // A size past what a file offset holds would reach the kernel as a negative size.
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  st.st_size = static_cast<off_t>(attr.size > largest ? largest : attr.size);
  st.st_blksize = static_cast<blksize_t>(attr.blksize);
  st.st_blocks = static_cast<blkcnt_t>(attr.blocks);
  st.st_atim.tv_sec = attr.atime.seconds;
  st.st_mtim.tv_sec = attr.mtime.seconds;
  st.st_ctim.tv_sec = attr.ctime.seconds;
  return st;
}

}  // namespace libkiv::kiv_fs
