/*
 * Writes bytes and serialized records to an output, and provides the stream types behind it.
 * OutStream builds copying, record writing and exact reading on the basic write, read and seek
 * calls. Skip hides a prefix of another stream, MemoryOutStream keeps its data in a vector, and
 * BufferedOutStream gathers small writes and flushes them before any call that depends on the
 * inner position.
 */
#include "velmor/bases/write/out_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::write::private_ {

namespace {

constexpr std::size_t copy_chunk = 64 * 1024;

// Copies up to `size` bytes through user space; returns the count copied.
Size copy_through_buffer(io::File& from, Size size, OutStream& to) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<Size>(size, copy_chunk)));
  Size copied = 0;
  while (copied < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<Size>(size - copied, buffer.size()));
    const std::size_t n = from.read(std::span(buffer.data(), want));
    // The source ended early; the caller learns this from a count smaller than size.
    if (n == 0) break;
    to.write_all(std::span(buffer.data(), n));
    copied += n;
  }
  return copied;
}

// File to file inside the kernel; falls back to a buffer where the kernel cannot.
Size copy_file_region(io::File& from, Size size, io::File& to, OutStream& stream) {
  Size copied = 0;
  while (copied < size) {
    // Null offsets make the kernel use and advance both files' own positions, so a later round or
    // the fallback goes on where this call stopped. One call asks for at most 1 GiB.
    const ssize_t n = ::copy_file_range(from.fd(), nullptr, to.fd(), nullptr,
                                        static_cast<std::size_t>(std::min<Size>(size - copied, 1u << 30)), 0);
    if (n > 0) {
      copied += static_cast<Size>(n);
      continue;
    }
    if (n == 0) return copied;
    if (errno == EINTR) continue;
    // These codes are taken to mean that the kernel cannot copy between this pair of files, and
    // the rest goes through user space. If 60 of 100 bytes were done, the buffer copies the last
    // 40.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) {
      return copied + copy_through_buffer(from, size - copied, stream);
    }
    throw Error::io_errno(errno);
  }
  return copied;
}

}  // namespace

Offset OutStream::tell() { return seek(Whence::Current, 0); }

// The region is handed back with the count of bytes copied, which may be less than its size; the
// caller has to compare the two.
std::pair<Size, io::FileRegion> OutStream::copy(io::FileRegion region) {
  io::File* out = raw_file();
  const Size copied = out ? copy_file_region(region.file, region.size, *out, *this)
                          : copy_through_buffer(region.file, region.size, *this);
  return {copied, std::move(region)};
}

Size OutStream::write_serializer(Serializer&& ser) {
  // Read first, because close consumes the serializer.
  const bool with_crc = ser.with_crc();
  const Bytes bytes = std::move(ser).close();
  write_all(bytes);
  // The checksum is written but not counted, so the result is the size of the content alone.
  return with_crc ? bytes.size() - crc::crc_size : bytes.size();
}

Size OutStream::ser_write(const Serializable& object) {
  Serializer ser(true);
  const std::size_t written = object.serialize(ser);
  // The size a record reports must match its bytes, so a mismatch stops here before anything
  // reaches the stream.
  if (written != ser.size()) internal_failure("A record reported a size different from what it wrote");
  return write_serializer(std::move(ser));
}

Size OutStream::ser_callable(const std::function<void(Serializer&)>& fill) {
  Serializer ser(true);
  fill(ser);
  return write_serializer(std::move(ser));
}

void OutStream::read_exact(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const std::size_t n = read(buffer);
    // Ending before the buffer is full is an error, unlike in read, where a short count is normal.
    if (n == 0) throw Error(types::error::IoError::custom(0, "failed to fill whole buffer"));
    buffer = buffer.subspan(n);
  }
}

std::uint64_t Skip::seek(Whence whence, std::int64_t offset) {
  // Only positions from the start need shifting; the other two are already relative to a point in
  // the inner stream. With a skip of 100, Start 5 seeks the inner stream to 105 and returns 5.
  const std::uint64_t absolute = whence == Whence::Start
                                     ? inner_->seek(Whence::Start, offset + static_cast<std::int64_t>(skip_))
                                     : inner_->seek(whence, offset);
  if (absolute < skip_) {
    throw Error(types::error::IoError::custom(EINVAL, "You cannot seek before skip"));
  }
  return absolute - skip_;
}

void MemoryOutStream::write_all(std::span<const std::uint8_t> bytes) {
  // A seek may have gone past the end, and the gap is filled with zeros here, at the first write.
  if (position_ > data_.size()) data_.resize(position_, 0);
  // The part over existing data is overwritten and the rest appended: 5 bytes at position 8 of 10
  // replace 2, add 3 and leave the position at 13.
  const std::size_t overlap = std::min(bytes.size(), data_.size() - position_);
  std::copy_n(bytes.begin(), overlap, data_.begin() + static_cast<std::ptrdiff_t>(position_));
  data_.insert(data_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(overlap), bytes.end());
  position_ += bytes.size();
}

std::uint64_t MemoryOutStream::seek(Whence whence, std::int64_t offset) {
  const std::int64_t base = whence == Whence::Start     ? 0
                            : whence == Whence::Current ? static_cast<std::int64_t>(position_)
                                                        : static_cast<std::int64_t>(data_.size());
  if (base + offset < 0) throw Error(types::error::IoError::custom(EINVAL, "invalid seek to a negative position"));
  position_ = static_cast<std::size_t>(base + offset);
  return position_;
}

std::size_t MemoryOutStream::read(std::span<std::uint8_t> buffer) {
  if (position_ >= data_.size()) return 0;
  const std::size_t n = std::min(buffer.size(), data_.size() - position_);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
  position_ += n;
  return n;
}

BufferedOutStream::BufferedOutStream(std::unique_ptr<OutStream> inner, std::size_t capacity)
    : inner_(std::move(inner)), capacity_(capacity) {
  buffer_.reserve(capacity_);
}

BufferedOutStream::~BufferedOutStream() {
  // Unflushed bytes are lost on an error path; a finished writer calls flush or into_inner itself.
}

void BufferedOutStream::write_all(std::span<const std::uint8_t> bytes) {
  // Flushing before a large direct write keeps the bytes in order, since older ones may still be
  // buffered.
  if (buffer_.size() + bytes.size() > capacity_) flush();
  // Data that would fill the whole buffer goes straight through, saving a copy.
  if (bytes.size() >= capacity_) {
    inner_->write_all(bytes);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void BufferedOutStream::flush() {
  if (!buffer_.empty()) inner_->write_all(buffer_);
  buffer_.clear();
  inner_->flush();
}

std::uint64_t BufferedOutStream::seek(Whence whence, std::int64_t offset) {
  // Buffered bytes belong at the current inner position, so they must be written before it moves.
  flush();
  return inner_->seek(whence, offset);
}

std::size_t BufferedOutStream::read(std::span<std::uint8_t> buffer) {
  flush();
  return inner_->read(buffer);
}

Offset BufferedOutStream::tell() {
  flush();
  return inner_->tell();
}

std::unique_ptr<OutStream> BufferedOutStream::into_inner() && {
  // Pending bytes go out before ownership passes on. Afterwards this object has no inner stream
  // and must not be used for output.
  flush();
  return std::move(inner_);
}

}  // namespace velmor::bases::write::private_
