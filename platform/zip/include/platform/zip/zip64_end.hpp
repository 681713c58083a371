// The zip64 end of central directory: a locator just before the end-of-central-directory record
// pointing at the zip64 record, which holds the 64-bit counts and positions. The two always come
// as a pair.
#pragma once

#include <cstdint>
#include <span>

namespace platform::zip {

struct Zip64Locator {
  static constexpr std::uint32_t record_signature = 0x07064b50;
  static constexpr std::size_t fixed_size = 20;
  static constexpr std::size_t disk_with_record_at = 4;
  static constexpr std::size_t record_offset_at = 8;
  static constexpr std::size_t disks_at = 16;

  std::uint32_t disk_with_record = 0;
  std::uint64_t record_offset = 0;
  std::uint32_t disks = 0;

  static bool matches(std::span<const std::uint8_t> bytes);
  static Zip64Locator parse(std::span<const std::uint8_t> bytes);
};

struct Zip64EndOfCentralDirectory {
  static constexpr std::uint32_t record_signature = 0x06064b50;
  // The fixed part; an extensible data sector may follow.
  static constexpr std::size_t fixed_size = 56;
  static constexpr std::size_t disk_at = 16;
  static constexpr std::size_t disk_with_directory_at = 20;
  static constexpr std::size_t entries_on_disk_at = 24;
  static constexpr std::size_t entries_at = 32;
  static constexpr std::size_t directory_size_at = 40;
  static constexpr std::size_t directory_offset_at = 48;

  std::uint32_t disk = 0;
  std::uint32_t disk_with_directory = 0;
  std::uint64_t entries_on_disk = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;

  static Zip64EndOfCentralDirectory parse(std::span<const std::uint8_t> bytes, std::uint64_t offset);
};

}  // namespace platform::zip
