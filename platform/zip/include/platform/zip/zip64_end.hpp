// The zip64 end of central directory: a locator just before the end-of-central-directory record
// pointing at the zip64 record, which holds the 64-bit counts and positions. The two always come
// as a pair.
#pragma once

#include <cstdint>
#include <span>
#include <tuple>

#include "platform/zip/end_of_central_directory.hpp"
#include "velmor/bases/record/codecs.hpp"

namespace platform::zip {

namespace record = velmor::bases::record;

struct Zip64Locator {
  static constexpr std::uint32_t record_signature = 0x07064b50;
  static constexpr std::size_t fixed_size = 20;

  std::uint32_t disk_with_record = 0;
  std::uint64_t record_offset = 0;
  std::uint32_t disks = 0;

  static constexpr auto layout = record::layout<fixed_size>(std::tuple{
      record::signature(0, record_signature),
      record::u32(4, &Zip64Locator::disk_with_record),
      record::u64(8, &Zip64Locator::record_offset),
      record::u32(16, &Zip64Locator::disks),
  });

  static bool matches(std::span<const std::uint8_t> bytes);
  static Zip64Locator parse(std::span<const std::uint8_t> bytes);
};

struct Zip64EndOfCentralDirectory : DirectoryEnd {
  static constexpr std::uint32_t record_signature = 0x06064b50;
  // The fixed part; an extensible data sector may follow. Bytes 4-15 (the record's size and the
  // versions) are not read.
  static constexpr std::size_t fixed_size = 56;

  static constexpr auto layout = record::layout<fixed_size>(std::tuple{
      record::signature(0, record_signature),
      record::u32(16, &DirectoryEnd::disk),
      record::u32(20, &DirectoryEnd::disk_with_directory),
      record::u64(24, &DirectoryEnd::entries_on_disk),
      record::u64(32, &DirectoryEnd::entries),
      record::u64(40, &DirectoryEnd::directory_size),
      record::u64(48, &DirectoryEnd::directory_offset),
  });

  static Zip64EndOfCentralDirectory parse(std::span<const std::uint8_t> bytes, std::uint64_t offset);
};

}  // namespace platform::zip
