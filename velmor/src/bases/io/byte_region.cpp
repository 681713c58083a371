/*
 * Gives bounds-checked access to part of a source. Region and slice offsets count from the
 * region's start; a check turns them into absolute source positions before bytes are fetched or a
 * parser is built. The stream instead keeps an absolute position and moves it forward with each
 * read.
 */
#include "velmor/bases/io/byte_region.hpp"

#include <algorithm>
#include <limits>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io {
namespace {

// [region.begin + offset, + size), refused when it leaves the region.
Range inside(Range region, Offset offset, Size size) {
  const Size available = region.size();
  // Subtracting avoids an overflow of offset + size. With 50 bytes available, offset 40 and size
  // 20 are refused because 20 > 10, and the message reads 60 (40) > 50.
  if (offset > available || size > available - offset) {
    const Offset end =
        offset > std::numeric_limits<Offset>::max() - size ? std::numeric_limits<Offset>::max() : offset + size;
    throw Error::other("Out of slice. " + std::to_string(end) + " (" + std::to_string(offset) + ") > " +
                       std::to_string(available));
  }
  return Range{region.begin + offset, region.begin + offset + size};
}

parse::SliceParser parser_over(Source& source, Range region, Offset offset, SourcePtr keep) {
  const Range whole = inside(region, offset, 0);
  const Size rest = std::min<Size>(region.end - whole.begin, ByteSlice::max_parser_size);
  return parse::SliceParser(source.get_slice(Range{whole.begin, whole.begin + rest}, false), whole.begin,
                            std::move(keep));
}

}  // namespace

Slice ByteRegion::read_slice(Offset offset, Size size) const {
  return source_->get_slice(inside(region_, offset, size), false);
}

parse::SliceParser ByteRegion::create_parser(Offset offset) const {
  return parser_over(*source_, region_, offset, source_);
}

Slice ByteSlice::read_slice(Offset offset, Size size) const {
  return source_->get_slice(inside(region_, offset, size), false);
}

parse::SliceParser ByteSlice::create_parser(Offset offset) const {
  // No owner is passed, unlike in ByteRegion, so this call gives the parser no share in the
  // source.
  return parser_over(*source_, region_, offset, nullptr);
}

std::size_t ByteStream::read(std::span<std::uint8_t> buffer) {
  if (position_ >= end_) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<Size>(buffer.size(), end_ - position_));
  const std::size_t got = source_->read(position_, buffer.first(n));
  // Advancing by what arrived, not by what was asked, lets the next call resume after a short
  // read.
  position_ += got;
  return got;
}

}  // namespace velmor::bases::io
