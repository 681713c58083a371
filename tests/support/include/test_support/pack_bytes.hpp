// Byte helpers of the reading-side tests and fuzz seeds (no test framework needed).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support/temp_dir.hpp"
#include "velmor/bases/crc32.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace reader_fixtures {

using Buf = std::vector<std::uint8_t>;

// A file in a directory of its own, removed with its holder.
struct TempFile {
  kiv_test::TempDir dir;
  std::string path;
  explicit TempFile(const Buf& bytes) : path(dir.write("file", bytes).string()) {}
};

// The `n`-byte little-endian number at `at`.
inline std::uint64_t read_le(const Buf& b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{b.at(at + i)} << (8 * i);
  return v;
}

// The bytes followed by their big-endian CRC-32.
inline Buf with_crc(Buf bytes) {
  const std::uint32_t crc = velmor::bases::crc::crc32(bytes);
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
  return bytes;
}

inline Buf serialized(const velmor::bases::write::private_::Serializable& record, bool crc = true) {
  velmor::bases::write::private_::Serializer ser(crc);
  record.serialize(ser);
  return std::move(ser).close();
}

inline void append(Buf& to, const Buf& bytes) {
  const std::size_t at = to.size();
  to.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace reader_fixtures
