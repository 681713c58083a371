// The end-of-central-directory record, the last record of every zip file, followed only by the
// archive comment.
#pragma once

#include <cstdint>
#include <span>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"

namespace platform::zip {

namespace record = velmor::bases::record;

// What this record and its zip64 counterpart say of the central directory, each in its own widths.
struct DirectoryEnd {
  std::uint32_t disk = 0;
  std::uint32_t disk_with_directory = 0;
  std::uint64_t entries_on_disk = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};

struct EndOfCentralDirectory : DirectoryEnd {
  static constexpr std::uint32_t record_signature = 0x06054b50;
  static constexpr std::size_t fixed_size = 22;
  static constexpr std::size_t max_comment_size = 0xFFFF;

  std::uint16_t comment_size = 0;

  static constexpr auto layout = record::layout<fixed_size>(std::tuple{
      record::signature(0, record_signature),
      record::u16(4, &DirectoryEnd::disk),
      record::u16(6, &DirectoryEnd::disk_with_directory),
      record::u16(8, &DirectoryEnd::entries_on_disk),
      record::u16(10, &DirectoryEnd::entries),
      record::u32(12, &DirectoryEnd::directory_size),
      record::u32(16, &DirectoryEnd::directory_offset),
      record::u16(20, &EndOfCentralDirectory::comment_size),
  });

  // bytes: fixed_size bytes starting with the signature.
  static EndOfCentralDirectory parse(std::span<const std::uint8_t> bytes);
};

}  // namespace platform::zip
