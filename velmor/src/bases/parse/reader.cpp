/*
 * Gives bounded views of a byte source. Callers pass offsets relative to a region; Reader tests
 * them against the region, turns them into absolute ranges and asks the source to cut them, and
 * the cut's source and region become the sub-reader, byte region or parser. CheckReader parses
 * straight from its own region without a new cut.
 */
#include "velmor/bases/parse/reader.hpp"

#include <algorithm>
#include <limits>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::parse {

namespace {

// Each test makes the next subtraction valid, so nothing wraps on huge values. Offset 8, size 5,
// extra 4 in a limit of 16: 5 fits the 8 left, but 4 does not fit the remaining 3.
bool block_fits(Offset offset, Size size, Size extra, Size limit) {
  return offset <= limit && size <= limit - offset && extra <= limit - offset - size;
}

}  // namespace

void check_block_within(Offset offset, Size size, Size extra, Size limit) {
  if (block_fits(offset, size, extra, limit)) return;
  throw Error::format("Block of " + types::display_size(size) + " at " + types::display_offset(offset) +
                      " runs past the end of its region (" + types::display_size(limit) + ")");
}

SliceParser CheckReader::parser_at(Offset offset, Size size) const {
  check_block_within(offset, size, 0, region_.size());
  const Offset begin = region_.begin + offset;
  return SliceParser(source_->get_slice(Range{begin, begin + size}, false), begin, source_);
}

std::string CheckReader::debug() const {
  return "CheckReader { source: " + io::debug(*source_) + ", region: " + region_.debug() + " }";
}

// The size is read through source_ because the parameter has already been moved from.
Reader::Reader(SourcePtr source) : source_(std::move(source)) { region_ = Range{0, source_->size()}; }

Range Reader::absolute(Offset offset, Size size, Size extra) const {
  const Size limit = region_.size();
  const bool fits = block_fits(offset, size, extra, limit);
  // A region reaching the end of its source that is too short: the source ends early (a file
  // cut short), and says so in its own terms.
  if (!fits && region_.end == source_->size() && offset <= limit) {
    const Offset begin = region_.begin + offset;
    // Clamps the size so that begin plus size cannot wrap past the largest Offset.
    const Size room = std::numeric_limits<Offset>::max() - begin;
    source_->refuse_past_end(Range{begin, begin + std::min(room, size)});
  }
  // Still needed after the branch above: it throws for blocks that overrun a region ending before
  // its source does.
  check_block_within(offset, size, extra, limit);
  // The range covers size only; extra counts in the bounds test but is left out of the result.
  return Range{region_.begin + offset, region_.begin + offset + size};
}

Reader Reader::create_sub_reader(Offset offset, Size size) const {
  auto cut = source_->cut(absolute(offset, size, 0), false, false);
  return Reader(std::move(cut.source), cut.region);
}

CheckReader Reader::create_check_reader(Offset offset, Size size) const {
  auto cut = source_->cut(absolute(offset, size, crc::crc_size), true, true);
  return CheckReader(std::move(cut.source), cut.region);
}

io::ByteRegion Reader::get_byte_region(Offset offset, Size size) const {
  auto cut = source_->cut(absolute(offset, size, 0), false, false);
  return io::ByteRegion(std::move(cut.source), cut.region);
}

SliceParser Reader::block_parser(Offset offset, Size size, bool check) const {
  auto cut = source_->cut(absolute(offset, size, check ? crc::crc_size : 0), check, true);
  // The slice must be taken before cut.source is moved into the parser below.
  io::Slice bytes = cut.source->get_slice(cut.region, false);
  return SliceParser(std::move(bytes), cut.region.begin, std::move(cut.source));
}

}  // namespace velmor::bases::parse
