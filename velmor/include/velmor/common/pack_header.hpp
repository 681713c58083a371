// The 60-byte header at the first byte of every pack (followed by its CRC).
#pragma once

#include <array>
#include <cstdint>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/pack_kind.hpp"

namespace velmor::common {

namespace record = bases::record;

using Uuid = std::array<std::uint8_t, 16>;
// A random version-4 UUID.
Uuid new_uuid();

struct PackHeader : record::Serializable<PackHeader> {
  static constexpr std::size_t size = 60;
  // The header and the kind header, each with its CRC.
  static constexpr std::size_t headers_size = 128;
  // The mirrored copy of the first 64 bytes that ends every pack.
  static constexpr std::size_t mirror_size = 64;
  static constexpr std::array<std::uint8_t, 3> magic = {'v', 'm', 'r'};
  static constexpr std::uint8_t major_version = 0;
  static constexpr std::uint8_t minor_version = 2;

  PackKind pack_kind = PackKind::Container;
  std::uint32_t vendor_id = 0;
  std::uint8_t major = major_version;
  std::uint8_t minor = minor_version;
  Uuid uuid{};
  std::uint8_t flags = 0;
  bases::types::Size pack_size = 0;
  bases::types::Offset check_info_pos = 0;

  // Bytes 27-31 and 48-59 are reserved.
  static constexpr auto layout = record::layout<size>(std::tuple{
      record::magic(0, magic),
      record::code(3, &PackHeader::pack_kind),
      record::u32(4, &PackHeader::vendor_id),
      record::u8(8, &PackHeader::major),
      record::u8(9, &PackHeader::minor),
      record::bytes(10, &PackHeader::uuid),
      record::u8(26, &PackHeader::flags),
      record::u64(32, &PackHeader::pack_size),
      record::u64(40, &PackHeader::check_info_pos),
  });

  PackHeader() = default;
  // Version 0.2, flags 0 and a new random uuid.
  PackHeader(PackKind kind, bases::types::Size pack_size, bases::types::Offset check_info_pos, std::uint32_t vendor_id);
};

}  // namespace velmor::common
