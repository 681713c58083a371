#include "velmor/common/check_info.hpp"

#include "velmor/bases/blake3.hpp"

namespace velmor::common {

namespace {
// Large blocks: the check of a content pack reads the whole pack back once.
constexpr std::size_t check_chunk = 1 << 20;
}  // namespace

CheckInfo CheckInfo::new_blake3(const std::function<std::size_t(std::span<std::uint8_t>)>& read) {
  static_assert(hash_size == bases::blake3::hash_size);
  CheckInfo info;
  info.kind = CheckKind::Blake3;
  info.hash = bases::blake3::hash_read(read, check_chunk);
  return info;
}

}  // namespace velmor::common
