/*
 * Computes BLAKE3 digests, either of bytes already in memory or of bytes pulled piece by piece
 * through a callback.
 */
#include "velmor/bases/blake3.hpp"

#include <blake3.h>

#include <vector>

namespace velmor::bases::blake3 {

namespace {

Hash finalized(const blake3_hasher& hasher) {
  Hash out;
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return out;
}

}  // namespace

Hash hash(std::span<const std::uint8_t> bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  return finalized(hasher);
}

// A count of 0 from `read` ends the loop. `chunk` only sets the buffer size; the digest does not
// depend on how the input is split.
Hash hash_read(const Read& read, std::size_t chunk) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  std::vector<std::uint8_t> buffer(chunk);
  while (const std::size_t n = read(buffer)) blake3_hasher_update(&hasher, buffer.data(), n);
  return finalized(hasher);
}

}  // namespace velmor::bases::blake3
