// The manifest's record of one listed pack (252 bytes, followed by its CRC: 256 on disk).
#pragma once

#include <string>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_kind.hpp"

namespace velmor::common {

struct PackInfo : record::Serializable<PackInfo> {
  static constexpr std::size_t size = 252;
  static constexpr std::size_t stride = 256;
  static constexpr std::size_t max_location_size = 213;

  Uuid uuid{};
  bases::types::Size pack_size = 0;
  // Where the manifest keeps a copy of the pack's check record; size counts its CRC.
  bases::types::SizedOffset check_info;
  bases::types::PackId pack_id;
  PackKind pack_kind = PackKind::Content;
  std::uint16_t free_data_id = 0;
  // Empty when the pack is in the manifest's own container; else the name of its file.
  std::string pack_location;

  // Byte 35 is a free byte, written 0 and never interpreted.
  static constexpr auto layout = record::layout<size>(std::tuple{
      record::bytes(0, &PackInfo::uuid),
      record::u64(16, &PackInfo::pack_size),
      record::sized_offset(24, &PackInfo::check_info),
      record::u16(32, &PackInfo::pack_id),
      record::code(34, &PackInfo::pack_kind),
      record::u16(36, &PackInfo::free_data_id),
      record::padded_string<max_location_size>(38, &PackInfo::pack_location),
  });

  // Bytes [38, 256) of each record (location and CRC) count as zeros in the manifest's hash.
  static constexpr std::size_t hashed_prefix_size = record::offset_of(&PackInfo::pack_location);
};

}  // namespace velmor::common
