/*
 * Serves a content of size_ bytes from scattered stored pieces, filling the gaps with zeros. Three
 * things move together: position_ in the content, segment_ as the piece at or after it, and the
 * stored source's own position. place() aligns them after a seek; read() then only moves forward
 * and needs no seek, because the stored pieces lie back to back.
 */
#include "sparse_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "velmor/bases/types/error.hpp"

namespace tar2kiv {

namespace {

[[noreturn]] void fail(const std::string& message) {
  throw velmor::Error(velmor::bases::types::error::IoError::custom(EIO, message));
}

}  // namespace

SparseSource::SparseSource(std::unique_ptr<velmor::creator::InputReader> stored,
                           std::vector<platform::tar::TarReader::Segment> segments, velmor::creator::Size size)
    : stored_(std::move(stored)), segments_(std::move(segments)), size_(size) {
  std::uint64_t total = 0;
  for (const auto& s : segments_) {
    // Running sums: pieces of 3, 0 and 2 bytes give 0, 3 and 3.
    stored_before_.push_back(total);
    total += s.length;
  }
  place(0);
}

void SparseSource::place(std::uint64_t position) {
  position_ = position;
  // The first segment whose end lies beyond `position`, found by binary search, so the segments
  // must be in order. With {2,3}, {7,0}, {9,2}, position 3 gives the first and position 7 the
  // third.
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), position,
                                      [](std::uint64_t p, const auto& s) { return p < s.offset + s.length; });
  segment_ = static_cast<std::size_t>(after - segments_.begin());
  // Behind the last piece only zeros remain, so the stored source is left where it is.
  if (segment_ == segments_.size()) return;
  const auto& s = segments_[segment_];
  // Inside a hole this is 0 and the source waits at the next piece's start. Position 10 in {9,2},
  // with 3 bytes stored before it, seeks to 3 + 1 = 4.
  const std::uint64_t into = position > s.offset ? position - s.offset : 0;
  stored_->seek(velmor::creator::Whence::Start, static_cast<std::int64_t>(stored_before_[segment_] + into));
}

std::size_t SparseSource::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty() || position_ >= size_) return 0;
  // Past the segment just read, and past empty ones.
  while (segment_ < segments_.size() && position_ >= segments_[segment_].offset + segments_[segment_].length) {
    ++segment_;
  }
  if (segment_ < segments_.size() && position_ >= segments_[segment_].offset) {
    const auto& s = segments_[segment_];
    // Capped at the piece's end: the next piece's bytes follow directly in the stored source and
    // would otherwise land in the hole. A read may therefore return less than the buffer holds.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), s.offset + s.length - position_));
    const std::size_t got = stored_->read(buffer.first(want));
    // Returning 0 here would look like the normal end of the content.
    if (got == 0) fail("the stored data of a sparse member ended early");
    position_ += got;
    return got;
  }
  // An empty segment ends a hole too: with {7,0} and {9,2}, the hole from 5 is returned as 5 to 7,
  // then 7 to 9.
  const std::uint64_t hole_end = segment_ < segments_.size() ? segments_[segment_].offset : size_;
  const auto zeros = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), hole_end - position_));
  std::memset(buffer.data(), 0, zeros);
  position_ += zeros;
  return zeros;
}

std::uint64_t SparseSource::seek(velmor::creator::Whence whence, std::int64_t offset) {
  const std::int64_t base = whence == velmor::creator::Whence::Start     ? 0
                            : whence == velmor::creator::Whence::Current ? static_cast<std::int64_t>(position_)
                                                                         : static_cast<std::int64_t>(size_);
  const std::int64_t target = base + offset;
  // Thrown before any state changes, so the old position stays valid.
  if (target < 0) fail("seek before the start of a sparse member");
  if (static_cast<std::uint64_t>(target) == position_) return position_;
  // A target past the end stops at size_, where the next read returns 0.
  place(std::min<std::uint64_t>(static_cast<std::uint64_t>(target), size_));
  return position_;
}

}  // namespace tar2kiv
