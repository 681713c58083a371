// One central-directory file header: what the archive says of an entry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::zip {

struct CentralHeader {
  static constexpr std::uint32_t record_signature = 0x02014b50;
  static constexpr std::size_t fixed_size = 46;  // before the name, extra field and comment
  static constexpr std::size_t version_made_by_at = 4;
  static constexpr std::size_t flags_at = 8;
  static constexpr std::size_t method_at = 10;
  static constexpr std::size_t time = 12;
  static constexpr std::size_t date = 14;
  static constexpr std::size_t crc = 16;
  static constexpr std::size_t compressed_size_at = 20;
  static constexpr std::size_t uncompressed_size_at = 24;
  static constexpr std::size_t name_size_at = 28;
  static constexpr std::size_t extra_size_at = 30;
  static constexpr std::size_t comment_size_at = 32;
  static constexpr std::size_t disk_start_at = 34;
  static constexpr std::size_t external_attributes_at = 38;
  static constexpr std::size_t local_header_offset_at = 42;

  std::uint16_t version_made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  // After the zip64 extra field, when it holds them.
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t disk_start = 0;
  std::uint32_t external_attributes = 0;
  std::vector<std::uint8_t> name;
  std::vector<std::uint8_t> extra;

  // Parses the header at `at` of the directory bytes and moves `at` past it. `base`: the directory's
  // offset in the file, for error positions.
  static CentralHeader parse(std::span<const std::uint8_t> directory, std::size_t& at, std::uint64_t base);
};

}  // namespace platform::zip
