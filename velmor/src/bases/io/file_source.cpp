/*
 * Serves reads of a file by absolute offset, with a size taken once at construction. Slices and
 * in-memory cuts are read into owned buffers after a bounds check, and may be verified against the
 * CRC that follows the range; other cuts merely refer to the file. Reading uses positioned calls,
 * so readers share no file position.
 */
#include "velmor/bases/io/file_source.hpp"

#include <limits>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/log.hpp"
#include "velmor/bases/text.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io {

FileSource::FileSource(File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {
  size_ = file_.size();
}

std::shared_ptr<FileSource> FileSource::open(const std::string& path) {
  return std::make_shared<FileSource>(File::open_read(path), path);
}

std::shared_ptr<FileSource> FileSource::from_file(File file, std::string path) {
  return std::make_shared<FileSource>(std::move(file), std::move(path));
}

void FileSource::check_within_file(Range range, Size extra) const {
  const bool inverted = range.begin > range.end;
  const Size n = range.end - range.begin;
  // The order matters: each subtraction runs only once the test before it has ruled out wrapping.
  // In a 100-byte file, range 90..98 fits, but with 4 extra bytes it is refused, because only 2
  // remain.
  const bool fits = !inverted && range.begin <= size_ && n <= size_ - range.begin && extra <= size_ - range.begin - n;
  if (!fits) refuse_past_end(range);
}

void FileSource::refuse_past_end(Range) const {
  std::string text = "failed to fill whole buffer";
  if (!path_.empty()) text += " at path " + bases::text::quote(path_);
  throw Error(types::error::IoError::custom(0, std::move(text)));
}

void FileSource::read_exact(Offset offset, std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return;
  // An end past 2^64 is past the file too.
  const Size n = std::min<Size>(buffer.size(), std::numeric_limits<Offset>::max() - offset);
  // The part of the buffer that would pass the largest offset goes in as extra: 3 below that
  // limit, a 10-byte buffer gives n = 3 and extra = 7.
  check_within_file(Range{offset, offset + n}, buffer.size() - n);
  file_.pread_exact(buffer, offset);
}

std::size_t FileSource::read(Offset offset, std::span<std::uint8_t> buffer) {
  // An offset at or past the end counts as the end of data, not as an error.
  if (buffer.empty() || offset >= size_) return 0;
  return file_.pread(buffer, offset);
}

Slice FileSource::get_slice(Range range, bool check) {
  const Size extra = check ? crc::crc_size : 0;
  check_within_file(range, extra);
  std::vector<std::uint8_t> bytes(range.size() + extra);
  file_.pread_exact(bytes, range.begin);
  if (check) assert_slice_crc(bytes);
  bytes.resize(range.size());
  return Slice::owned(std::move(bytes));
}

CutResult FileSource::cut(Range range, bool check, bool in_memory) {
  // A block left in the file is checked by whoever reads it; nothing asks for both.
  if (!in_memory) {
    if (check) log::record(log::Level::Warn, "velmor::bases::io::file", "Check of not memory block is not implemented");
    return CutResult{handle(), range};
  }

  // Read and kept, never mapped: a map of a file that another process shrinks faults on access.
  const Size extra = check ? crc::crc_size : 0;
  check_within_file(range, extra);
  std::vector<std::uint8_t> bytes(range.size() + extra);
  file_.pread_exact(bytes, range.begin);
  if (check) assert_slice_crc(bytes);
  // After a check the buffer still holds the CRC at its end, but the returned range stops before
  // it.
  return CutResult{make_buffer_source(std::move(bytes)), Range{0, range.size()}};
}

std::string FileSource::display() const { return "File " + path_; }

}  // namespace velmor::bases::io
