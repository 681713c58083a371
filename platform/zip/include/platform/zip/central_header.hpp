// One central-directory file header: what the archive says of an entry.
#pragma once

#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "velmor/bases/record/codecs.hpp"

namespace platform::zip {

namespace record = velmor::bases::record;

struct CentralHeader {
  static constexpr std::uint32_t record_signature = 0x02014b50;
  static constexpr std::size_t fixed_size = 46;  // before the name, extra field and comment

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
  // The sizes of the three variable parts after the fixed one.
  std::uint16_t name_size = 0;
  std::uint16_t extra_size = 0;
  std::uint16_t comment_size = 0;
  std::vector<std::uint8_t> name;
  std::vector<std::uint8_t> extra;

  // Bytes 6-7 (version needed) and 36-37 (internal attributes) are not read.
  static constexpr auto layout = record::layout<fixed_size>(std::tuple{
      record::signature(0, record_signature),
      record::u16(4, &CentralHeader::version_made_by),
      record::u16(8, &CentralHeader::flags),
      record::u16(10, &CentralHeader::method),
      record::u16(12, &CentralHeader::dos_time),
      record::u16(14, &CentralHeader::dos_date),
      record::u32(16, &CentralHeader::crc32),
      record::u32(20, &CentralHeader::compressed_size),
      record::u32(24, &CentralHeader::uncompressed_size),
      record::u16(28, &CentralHeader::name_size),
      record::u16(30, &CentralHeader::extra_size),
      record::u16(32, &CentralHeader::comment_size),
      record::u16(34, &CentralHeader::disk_start),
      record::u32(38, &CentralHeader::external_attributes),
      record::u32(42, &CentralHeader::local_header_offset),
  });

  // Parses the header at `at` of the directory bytes and moves `at` past it. `base`: the directory's
  // offset in the file, for error positions.
  static CentralHeader parse(std::span<const std::uint8_t> directory, std::size_t& at, std::uint64_t base);
};

}  // namespace platform::zip
