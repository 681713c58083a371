/*
 * Reads a byte range of a shared file as an input of its own. The cursor is an absolute file
 * offset kept in each InputFile, and reads are positional, so several ranges can share one file
 * without disturbing each other. Callers of seek see positions relative to the start of the range.
 */
#include "velmor/creator/input_file.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator {

std::unique_ptr<InputFile> InputFile::new_range(std::shared_ptr<const bases::io::File> file, std::uint64_t offset,
                                                std::optional<std::uint64_t> size) {
  const std::uint64_t length = file->size();
  // Without a size the range runs to the end of the file: length 100 and offset 40 give 60, and an
  // offset past the end gives 0. A given size is taken as it is.
  const std::uint64_t range_size = size ? *size : (length > offset ? length - offset : 0);
  return std::unique_ptr<InputFile>(new InputFile(std::move(file), offset, range_size));
}

std::unique_ptr<InputFile> InputFile::new_range(bases::io::File file, std::uint64_t offset,
                                                std::optional<std::uint64_t> size) {
  return new_range(std::make_shared<const bases::io::File>(std::move(file)), offset, size);
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
  const std::uint64_t end = origin_ + size_;
  if (current_ >= end || buffer.empty()) return 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - current_));
  const std::size_t n = file_->pread(buffer.first(want), current_);
  current_ += n;
  return n;
}

std::uint64_t InputFile::seek(Whence whence, std::int64_t offset) {
  std::int64_t base = 0;
  switch (whence) {
    case Whence::Start:
      base = static_cast<std::int64_t>(origin_);
      break;
    case Whence::End:
      base = static_cast<std::int64_t>(origin_ + size_);
      break;
    case Whence::Current:
      base = static_cast<std::int64_t>(current_);
      break;
  }
  // Tested before adding, because signed overflow is undefined. Landing past the end is allowed,
  // and read then returns 0.
  const bool overflows = offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset;
  if (overflows || base + offset < static_cast<std::int64_t>(origin_)) {
    throw Error(bases::types::error::IoError::custom(EINVAL, "invalid seek outside the range"));
  }
  current_ = static_cast<std::uint64_t>(base + offset);
  return current_ - origin_;
}

std::optional<private_::FileRegion> InputFile::take_file_region() {
  current_ = origin_;
  return std::nullopt;
}

}  // namespace velmor::creator
