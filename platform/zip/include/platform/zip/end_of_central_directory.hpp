// The end-of-central-directory record, the last record of every zip file, followed only by the
// archive comment.
#pragma once

#include <cstdint>
#include <span>

namespace platform::zip {

struct EndOfCentralDirectory {
  static constexpr std::uint32_t record_signature = 0x06054b50;
  static constexpr std::size_t fixed_size = 22;
  static constexpr std::size_t max_comment_size = 0xFFFF;
  // Field offsets.
  static constexpr std::size_t disk_at = 4;
  static constexpr std::size_t disk_with_directory_at = 6;
  static constexpr std::size_t entries_on_disk_at = 8;
  static constexpr std::size_t entries_at = 10;
  static constexpr std::size_t directory_size_at = 12;
  static constexpr std::size_t directory_offset_at = 16;
  static constexpr std::size_t comment_size_at = 20;

  std::uint16_t disk = 0;
  std::uint16_t disk_with_directory = 0;
  std::uint16_t entries_on_disk = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
  std::uint16_t comment_size = 0;

  // bytes: fixed_size bytes starting with the signature.
  static EndOfCentralDirectory parse(std::span<const std::uint8_t> bytes);
};

}  // namespace platform::zip
