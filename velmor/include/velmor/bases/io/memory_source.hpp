// Sources over contiguous bytes in memory: an owned buffer, a read-only map of part of a file,
// a fixed 64-byte array. They are never modified once made and need no lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "velmor/bases/io/source.hpp"

namespace velmor::bases::io {

class MemorySource : public Source {
 public:
  Size size() const override { return memory().size(); }
  // Past the end: kind Other, "Out of slice. <end> (<offset>) > <size>".
  void read_exact(Offset offset, std::span<std::uint8_t> buffer) override;
  std::size_t read(Offset offset, std::span<std::uint8_t> buffer) override;
  // Always a view.
  Slice get_slice(Range range, bool check) override;
  // Makes the requested check, then returns this source and the range unchanged.
  CutResult cut(Range range, bool check, bool in_memory) override;

  virtual std::span<const std::uint8_t> memory() const = 0;
};

SourcePtr make_buffer_source(std::vector<std::uint8_t> bytes);
// The mirrored header at the end of a file is read into one of these.
SourcePtr make_array_source(const std::array<std::uint8_t, 64>& bytes);

}  // namespace velmor::bases::io
