// BLAKE3 hashing, for content dedup and for pack checks: the one place that drives the hasher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace velmor::bases::blake3 {

inline constexpr std::size_t hash_size = 32;
using Hash = std::array<std::uint8_t, hash_size>;
// Fills the start of the buffer and returns how much it filled; 0 at the end.
using Read = std::function<std::size_t(std::span<std::uint8_t>)>;

Hash hash(std::span<const std::uint8_t> bytes);

// Hashes what `read` yields until its end, `chunk` bytes at a time at most.
Hash hash_read(const Read& read, std::size_t chunk);

}  // namespace velmor::bases::blake3
