/*
 * Serves reads from bytes already in memory. The base class does the bounds checks and copying on
 * top of memory(), so a concrete source only supplies storage and a display name. Slices are views
 * into that storage and cuts share the same source, so neither copies bytes, whatever its length.
 */
#include "velmor/bases/io/memory_source.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io {
namespace {

[[noreturn]] void out_of_slice(std::uint64_t end, Offset begin, Size size) {
  throw Error::other("Out of slice. " + std::to_string(end) + " (" + std::to_string(begin) + ") > " +
                     std::to_string(size));
}

// The end of [begin, begin + len), refused when it passes `size` (or does not fit 64 bits).
Offset checked_end(Offset begin, Size len, Size size) {
  // Tested before the addition, which could otherwise wrap to a small end and pass. The message
  // then shows the largest offset.
  if (len > std::numeric_limits<Offset>::max() - begin) out_of_slice(std::numeric_limits<Offset>::max(), begin, size);
  const Offset end = begin + len;
  if (end > size) out_of_slice(end, begin, size);
  return end;
}

// The bytes of `range`, plus the CRC after it when `extra` is 4, checked against the memory.
std::span<const std::uint8_t> checked_range(std::span<const std::uint8_t> memory, Range range, Size extra) {
  if (range.begin > range.end) out_of_slice(range.end, range.begin, memory.size());
  // The CRC has to fit too: in 16 bytes, range 4..14 is fine alone, but 4 extra bytes move its end
  // to 18 and it is refused.
  checked_end(range.begin, range.size() + extra, memory.size());
  return memory.subspan(range.begin, range.size() + extra);
}

class BufferSource final : public MemorySource {
 public:
  explicit BufferSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // bytes_ is not changed after construction, so spans handed out stay valid as long as the object
  // lives.
  std::span<const std::uint8_t> memory() const override { return bytes_; }
  std::string display() const override { return "Buffer of " + types::display_size(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class ArraySource final : public MemorySource {
 public:
  explicit ArraySource(const std::array<std::uint8_t, 64>& bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> memory() const override { return bytes_; }
  std::string display() const override { return "Array of 64 bytes"; }

 private:
  std::array<std::uint8_t, 64> bytes_;
};

}  // namespace

void MemorySource::read_exact(Offset offset, std::span<std::uint8_t> buffer) {
  const auto mem = memory();
  checked_end(offset, buffer.size(), mem.size());
  if (!buffer.empty()) std::memcpy(buffer.data(), mem.data() + offset, buffer.size());
}

std::size_t MemorySource::read(Offset offset, std::span<std::uint8_t> buffer) {
  const auto mem = memory();
  // An offset equal to the size is allowed and reads 0 bytes; one beyond it throws.
  if (offset > mem.size()) out_of_slice(offset, offset, mem.size());
  const std::size_t n = std::min<std::size_t>(buffer.size(), mem.size() - offset);
  if (n != 0) std::memcpy(buffer.data(), mem.data() + offset, n);
  return n;
}

Slice MemorySource::get_slice(Range range, bool check) {
  const auto block = checked_range(memory(), range, check ? crc::crc_size : 0);
  if (check) assert_slice_crc(block);
  return Slice::view(block.first(range.size()));
}

CutResult MemorySource::cut(Range range, bool check, bool /*in_memory*/) {
  // Called for its checks alone; the view is dropped, and the cut keeps the range without the CRC.
  get_slice(range, check);
  return CutResult{handle(), range};
}

SourcePtr make_buffer_source(std::vector<std::uint8_t> bytes) {
  return std::make_shared<BufferSource>(std::move(bytes));
}

SourcePtr make_array_source(const std::array<std::uint8_t, 64>& bytes) { return std::make_shared<ArraySource>(bytes); }

}  // namespace velmor::bases::io
