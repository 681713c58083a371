// The 60-byte header at the first byte of every pack (followed by its CRC).
#pragma once

#include <array>
#include <cstdint>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"
#include "velmor/common/pack_kind.hpp"

namespace velmor::common {

using Uuid = std::array<std::uint8_t, 16>;
// A random version-4 UUID.
Uuid new_uuid();

struct PackHeader : bases::write::private_::Serializable {
  static constexpr std::size_t size = 60;
  // The header and the kind header, each with its CRC.
  static constexpr std::size_t headers_size = 128;
  // The mirrored copy of the first 64 bytes that ends every pack.
  static constexpr std::size_t mirror_size = 64;
  static constexpr std::array<std::uint8_t, 3> magic = {'v', 'm', 'r'};
  static constexpr std::uint8_t major_version = 0;
  static constexpr std::uint8_t minor_version = 2;

  struct Field {
    static constexpr std::size_t magic = 0;
    static constexpr std::size_t pack_kind = 3;
    static constexpr std::size_t vendor_id = 4;
    static constexpr std::size_t major_version = 8;
    static constexpr std::size_t minor_version = 9;
    static constexpr std::size_t uuid = 10;
    static constexpr std::size_t flags = 26;
    static constexpr std::size_t reserved1 = 27;  // 5 bytes
    static constexpr std::size_t pack_size = 32;
    static constexpr std::size_t check_info_pos = 40;
    static constexpr std::size_t reserved2 = 48;  // 12 bytes
  };

  PackKind pack_kind = PackKind::Container;
  std::uint32_t vendor_id = 0;
  std::uint8_t major = major_version;
  std::uint8_t minor = minor_version;
  Uuid uuid{};
  std::uint8_t flags = 0;
  bases::types::Size pack_size = 0;
  bases::types::Offset check_info_pos = 0;

  PackHeader() = default;
  // Version 0.2, flags 0 and a new random uuid.
  PackHeader(PackKind kind, bases::types::Size pack_size, bases::types::Offset check_info_pos, std::uint32_t vendor_id);

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace velmor::common
