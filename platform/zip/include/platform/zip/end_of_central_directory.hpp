// The end-of-central-directory record, the last record of every zip file, followed only by the
// archive comment.
#pragma once

#include <cstdint>
#include <span>

namespace platform::zip {

struct EndOfCentralDirectory {
  static constexpr std::uint32_t kSignature = 0x06054b50;
  static constexpr std::size_t kSize = 22;
  static constexpr std::size_t kMaxCommentSize = 0xFFFF;
  // Field offsets.
  static constexpr std::size_t kDisk = 4;
  static constexpr std::size_t kDiskWithDirectory = 6;
  static constexpr std::size_t kEntriesOnDisk = 8;
  static constexpr std::size_t kEntries = 10;
  static constexpr std::size_t kDirectorySize = 12;
  static constexpr std::size_t kDirectoryOffset = 16;
  static constexpr std::size_t kCommentSize = 20;

  std::uint16_t disk = 0;
  std::uint16_t disk_with_directory = 0;
  std::uint16_t entries_on_disk = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
  std::uint16_t comment_size = 0;

  // bytes: kSize bytes starting with the signature.
  static EndOfCentralDirectory parse(std::span<const std::uint8_t> bytes);
};

}  // namespace platform::zip
