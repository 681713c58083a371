#include "velmor/bases/io/compression/seekable_decoder.hpp"

#include <cstring>
#include <limits>

#include "velmor/bases/io/compression/decode_pool.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io::compression {
namespace {

constexpr const char* failure_prefix = "Damaged compressed cluster: ";

Offset saturating_end(Offset offset, Size len) {
  return len > std::numeric_limits<Offset>::max() - offset ? std::numeric_limits<Offset>::max() : offset + len;
}

}  // namespace

void decode_to_end(codec::Reader& decoder, SyncVecWr& out, Size step) {
  try {
    while (out.written() < out.size()) {
      auto room = out.spare(step);
      while (!room.empty()) {
        const std::size_t n = decoder.read(room);
        if (n == 0) break;
        out.commit(n);
        room = room.subspan(n);
      }
      if (!room.empty()) {
        // The partial step is not published: its readers get the failure, not short data.
        out.fail(std::string(failure_prefix) + "the stream ends after " + std::to_string(out.written()) + " of " +
                 std::to_string(out.size()) + " bytes");
        return;
      }
      out.publish();
    }
  } catch (const std::exception& e) {
    out.fail(std::string(failure_prefix) + e.what());
  }
}

std::shared_ptr<SeekableDecoder> SeekableDecoder::create(std::unique_ptr<codec::Reader> decoder, Size size) {
  SyncVec vec = create_sync_vec(size);
  auto source = std::make_shared<SeekableDecoder>(std::move(vec.reader));
  // The job holds its own halves, so it runs to its end even when every reader is gone.
  auto job = std::make_shared<std::pair<std::unique_ptr<codec::Reader>, SyncVecWr>>(std::move(decoder),
                                                                                     std::move(vec.writer));
  decompression_pool().spawn([job]() mutable {
    decode_to_end(*job->first, job->second);
    job.reset();
  });
  return source;
}

void SeekableDecoder::read_exact(Offset offset, std::span<std::uint8_t> buffer) {
  const Offset end = saturating_end(offset, buffer.size());
  if (end > size()) {
    throw Error::other("Out of slice " + std::to_string(end) + " (" + std::to_string(offset) + ") > " +
                       std::to_string(size()));
  }
  reader_.wait_while(end);
  if (!buffer.empty()) std::memcpy(buffer.data(), reader_.data() + offset, buffer.size());
}

std::size_t SeekableDecoder::read(Offset offset, std::span<std::uint8_t> buffer) {
  if (offset > size()) {
    throw Error::other("Out of slice " + std::to_string(offset) + " (" + std::to_string(offset) + ") > " +
                       std::to_string(size()));
  }
  // Nothing to wait for at the end.
  if (offset == size() || buffer.empty()) return 0;
  const Offset end = std::min<Offset>(saturating_end(offset, buffer.size()), size());
  const Size decoded = reader_.wait_while(end);
  const std::size_t n = static_cast<std::size_t>(std::min<Size>(buffer.size(), decoded - offset));
  if (n != 0) std::memcpy(buffer.data(), reader_.data() + offset, n);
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
  reader_.wait_while(range.end);
  return Slice::view(std::span<const std::uint8_t>(reader_.data() + range.begin, range.size()));
}

CutResult SeekableDecoder::cut(Range range, bool check, bool /*in_memory*/) {
  if (check) throw Error::other_static("A decoded cluster carries no checksum");
  if (range.begin > range.end || range.end > size()) {
    throw Error::other("Out of slice. " + types::display_offset(range.end) + " > " + types::display_size(size()));
  }
  return CutResult{handle(), range};
}

}  // namespace velmor::bases::io::compression
