/*
 * Provides the reads shared by byte sources: filling a whole buffer from partial reads, and
 * reading from memory.
 */
#include "velmor/bases/codec/reader.hpp"

#include <algorithm>
#include <cstring>

namespace velmor::bases::codec {

// A result shorter than the buffer means that read() returned 0, the end of the data.
std::size_t Reader::read_full(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t n = read(buffer.subspan(done));
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::size_t SpanReader::read(std::span<std::uint8_t> buffer) {
  const std::size_t n = std::min(buffer.size(), rest_.size());
  // An empty span may have a null pointer, which memcpy must not be given.
  if (n > 0) std::memcpy(buffer.data(), rest_.data(), n);
  rest_ = rest_.subspan(n);
  return n;
}

}  // namespace velmor::bases::codec
