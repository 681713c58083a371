// Byte helpers of the reading-side tests and fuzz seeds (no test framework needed).
#pragma once

#include <algorithm>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace reader_fixtures {

using Buf = std::vector<std::uint8_t>;

// A file under /tmp removed with its holder.
struct TempFile {
  std::string path;
  explicit TempFile(const Buf& bytes) {
    char tmpl[] = "/tmp/velmor-reader-XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) path.clear();
    ::close(fd);
  }
  ~TempFile() { std::filesystem::remove(path); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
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
