// The manifest's record of one listed pack (252 bytes, followed by its CRC: 256 on disk).
#pragma once

#include <string>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_kind.hpp"

namespace velmor::common {

struct PackInfo : bases::write::private_::Serializable {
  static constexpr std::size_t size = 252;
  static constexpr std::size_t stride = 256;
  static constexpr std::size_t max_location_size = 213;
  // Bytes [38, 256) of each record (location and CRC) count as zeros in the manifest's hash.
  static constexpr std::size_t hashed_prefix_size = 38;
  struct Field {
    static constexpr std::size_t uuid = 0;
    static constexpr std::size_t pack_size = 16;
    static constexpr std::size_t check_info = 24;
    static constexpr std::size_t pack_id = 32;
    static constexpr std::size_t pack_kind = 34;
    static constexpr std::size_t free_byte = 35;
    static constexpr std::size_t free_data_id = 36;
    static constexpr std::size_t pack_location = 38;  // 214 bytes: a padded PString
  };

  Uuid uuid{};
  bases::types::Size pack_size = 0;
  // Where the manifest keeps a copy of the pack's check record; size counts its CRC.
  bases::types::SizedOffset check_info;
  bases::types::PackId pack_id;
  PackKind pack_kind = PackKind::Content;
  std::uint16_t free_data_id = 0;
  // Empty when the pack is in the manifest's own container; else the name of its file.
  std::string pack_location;

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace velmor::common
