/*
 * Serves random reads from a stream that is decoded in the background. Reads and slices are
 * checked against the declared size and then wait on the shared SyncVec until the bytes they need
 * are decoded; a decoding failure surfaces there as an exception. Cutting only pairs this source
 * with a range and waits for nothing.
 */
#include "velmor/bases/io/compression/seekable_decoder.hpp"

#include <limits>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io::compression {
namespace {

// Stops at the largest offset rather than wrapping, so an oversized request still looks large to
// the size checks.
Offset saturating_end(Offset offset, Size len) {
  return len > std::numeric_limits<Offset>::max() - offset ? std::numeric_limits<Offset>::max() : offset + len;
}

}  // namespace

std::shared_ptr<SeekableDecoder> SeekableDecoder::create(DecoderFactory make_decoder, Size size) {
  return std::make_shared<SeekableDecoder>(SyncVec::create(std::move(make_decoder), size));
}

std::shared_ptr<SeekableDecoder> SeekableDecoder::create(std::unique_ptr<codec::Reader> decoder, Size size) {
  // The reader is move-only; holding it through a shared pointer makes the lambda copyable. The
  // first call empties the holder, so a second one, made when decoding restarts for a read behind
  // released bytes, throws.
  auto once = std::make_shared<std::unique_ptr<codec::Reader>>(std::move(decoder));
  return create(
      [once]() -> std::unique_ptr<codec::Reader> {
        if (!*once) throw Error::other_static("This decoder cannot start over");
        return std::move(*once);
      },
      size);
}

void SeekableDecoder::read_exact(Offset offset, std::span<std::uint8_t> buffer) {
  const Offset end = saturating_end(offset, buffer.size());
  if (end > size()) {
    throw Error::other("Out of slice " + std::to_string(end) + " (" + std::to_string(offset) + ") > " +
                       std::to_string(size()));
  }
  vec_->read_into(offset, buffer);
}

std::size_t SeekableDecoder::read(Offset offset, std::span<std::uint8_t> buffer) {
  if (offset > size()) {
    throw Error::other("Out of slice " + std::to_string(offset) + " (" + std::to_string(offset) + ") > " +
                       std::to_string(size()));
  }
  // Nothing to wait for at the end.
  if (offset == size() || buffer.empty()) return 0;
  // With size 100, offset 90 and a 20-byte buffer, the end 110 is cut to 100 and 10 bytes are
  // read.
  const Offset end = std::min<Offset>(saturating_end(offset, buffer.size()), size());
  const auto n = static_cast<std::size_t>(end - offset);
  vec_->read_into(offset, buffer.first(n));
  return n;
}

Slice SeekableDecoder::get_slice(Range range, bool check) {
  if (check) throw Error::other_static("A decoded cluster carries no checksum");
  if (range.end > size()) {
    throw Error::other("Out of slice. " + types::display_offset(range.end) + " > " + types::display_size(size()));
  }
  if (range.begin > range.end) {
    throw Error::other("Out of slice. " + types::display_offset(range.begin) + " > " +
                       types::display_offset(range.end));
  }
  // A paced vector gives back old pages and may replace its buffer, so its bytes are copied out.
  // An unpaced one keeps a single buffer, so a view is enough, valid only while that buffer lives.
  if (vec_->paced()) {
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(range.size()));
    vec_->read_into(range.begin, copy);
    return Slice::owned(std::move(copy));
  }
  const std::uint8_t* data = vec_->wait_whole(range.end);
  return Slice::view(std::span<const std::uint8_t>(data + range.begin, range.size()));
}

CutResult SeekableDecoder::cut(Range range, bool check, bool /*in_memory*/) {
  if (check) throw Error::other_static("A decoded cluster carries no checksum");
  if (range.begin > range.end || range.end > size()) {
    throw Error::other("Out of slice. " + types::display_offset(range.end) + " > " + types::display_size(size()));
  }
  return CutResult{handle(), range};
}

}  // namespace velmor::bases::io::compression
