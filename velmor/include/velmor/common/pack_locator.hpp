// A container pack's record of one contained pack (32 bytes, followed by its CRC).
#pragma once

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"
#include "velmor/common/pack_header.hpp"

namespace velmor::common {

struct PackLocator : bases::write::private_::Serializable {
  static constexpr std::size_t size = 32;
  // Each locator is followed by its own CRC.
  static constexpr std::size_t stride = 36;
  struct Field {
    static constexpr std::size_t uuid = 0;
    static constexpr std::size_t pack_size = 16;
    static constexpr std::size_t pack_pos = 24;
  };

  Uuid uuid{};
  bases::types::Size pack_size = 0;
  bases::types::Offset pack_pos = 0;

  PackLocator() = default;
  PackLocator(Uuid uuid_, bases::types::Size size_, bases::types::Offset pos)
      : uuid(uuid_), pack_size(size_), pack_pos(pos) {}
  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace velmor::common
