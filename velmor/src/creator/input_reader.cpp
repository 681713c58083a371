/*
 * Provides the reading loops shared by input sources, plus a source backed by memory. The loops
 * rely on read returning 0 only at the end of the input and accept short reads before that.
 */
#include "velmor/creator/input_reader.hpp"

#include <algorithm>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator {

// On a premature end this throws after part of the buffer may already have been filled and the
// source has advanced.
void InputReader::read_exact(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const std::size_t n = read(buffer);
    if (n == 0) throw Error(bases::types::error::IoError::custom(0, "failed to fill whole buffer"));
    buffer = buffer.subspan(n);
  }
}

bases::types::Bytes InputReader::read_to_end() {
  bases::types::Bytes out;
  const std::uint64_t position = tell();
  const Size total = size();
  // Reads straight into the result; the declared size is only a first guess.
  std::size_t filled = 0;
  out.resize(position < total ? static_cast<std::size_t>(total - position) : 0);
  while (filled < out.size()) {
    const std::size_t n = read(std::span(out.data() + filled, out.size() - filled));
    if (n == 0) {
      // The source ended before its declared size, so the unfilled tail is cut off.
      out.resize(filled);
      return out;
    }
    filled += n;
  }
  // A source longer than it said: keep what it yields.
  std::uint8_t probe[16 * 1024];
  for (std::size_t n; (n = read(probe)) != 0;) out.insert(out.end(), probe, probe + n);
  return out;
}

// Prefers a file region when the source offers one; the reader itself is then destroyed on return.
// Otherwise ownership of the reader passes to the result.
MaybeFileReader get_file_source(std::unique_ptr<InputReader> source) {
  if (auto region = source->take_file_region()) return std::move(*region);
  return source;
}

std::size_t MemoryInputReader::read(std::span<std::uint8_t> buffer) {
  // A seek may leave the position past the end, so this check also keeps the subtraction below
  // from wrapping.
  if (position_ >= data_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(buffer.size(), data_.size() - position_);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
  position_ += n;
  return n;
}

std::uint64_t MemoryInputReader::seek(Whence whence, std::int64_t offset) {
  const std::int64_t base = whence == Whence::Start     ? 0
                            : whence == Whence::Current ? static_cast<std::int64_t>(position_)
                                                        : static_cast<std::int64_t>(data_.size());
  if (base + offset < 0) throw Error(bases::types::error::IoError::custom(22, "invalid seek to a negative position"));
  position_ = static_cast<std::uint64_t>(base + offset);
  return position_;
}

}  // namespace velmor::creator
