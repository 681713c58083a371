#include "velmor/common/check_info.hpp"

#include <blake3.h>

#include <vector>

namespace velmor::common {

CheckInfo CheckInfo::new_blake3(const std::function<std::size_t(std::span<std::uint8_t>)>& read) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  // Large blocks: the check of a content pack reads the whole pack back once.
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    const std::size_t n = read(buffer);
    if (n == 0) break;
    blake3_hasher_update(&hasher, buffer.data(), n);
  }
  CheckInfo info;
  info.kind = CheckKind::Blake3;
  blake3_hasher_finalize(&hasher, info.hash.data(), info.hash.size());
  return info;
}

}  // namespace velmor::common
