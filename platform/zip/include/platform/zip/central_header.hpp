// One central-directory file header: what the archive says of an entry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::zip {

struct CentralHeader {
  static constexpr std::uint32_t kSignature = 0x02014b50;
  static constexpr std::size_t kSize = 46;  // before the name, extra field and comment
  static constexpr std::size_t kVersionMadeBy = 4;
  static constexpr std::size_t kFlags = 8;
  static constexpr std::size_t kMethod = 10;
  static constexpr std::size_t kTime = 12;
  static constexpr std::size_t kDate = 14;
  static constexpr std::size_t kCrc = 16;
  static constexpr std::size_t kCompressedSize = 20;
  static constexpr std::size_t kUncompressedSize = 24;
  static constexpr std::size_t kNameSize = 28;
  static constexpr std::size_t kExtraSize = 30;
  static constexpr std::size_t kCommentSize = 32;
  static constexpr std::size_t kDiskStart = 34;
  static constexpr std::size_t kExternalAttributes = 38;
  static constexpr std::size_t kLocalHeaderOffset = 42;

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
