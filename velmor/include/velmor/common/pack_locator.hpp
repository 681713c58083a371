// A container pack's record of one contained pack (32 bytes, followed by its CRC).
#pragma once

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/pack_header.hpp"

namespace velmor::common {

struct PackLocator : record::Serializable<PackLocator> {
  static constexpr std::size_t size = 32;
  // Each locator is followed by its own CRC.
  static constexpr std::size_t stride = 36;

  Uuid uuid{};
  bases::types::Size pack_size = 0;
  bases::types::Offset pack_pos = 0;

  static constexpr auto layout = record::layout<size>(std::tuple{
      record::bytes(0, &PackLocator::uuid),
      record::u64(16, &PackLocator::pack_size),
      record::u64(24, &PackLocator::pack_pos),
  });

  PackLocator() = default;
  PackLocator(Uuid uuid_, bases::types::Size size_, bases::types::Offset pos)
      : uuid(uuid_), pack_size(size_), pack_pos(pos) {}
};

}  // namespace velmor::common
