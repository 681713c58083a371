#include "velmor/creator/input_file.hpp"

#include <algorithm>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator {

std::unique_ptr<InputFile> InputFile::new_range(bases::io::File file, std::uint64_t offset,
                                                std::optional<std::uint64_t> size) {
  const std::uint64_t length = file.seek(Whence::End, 0);
  file.seek(Whence::Start, static_cast<std::int64_t>(offset));
  const std::uint64_t range_size = size ? *size : (length > offset ? length - offset : 0);
  return std::unique_ptr<InputFile>(new InputFile(std::move(file), offset, range_size));
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
  const std::uint64_t end = origin_ + size_;
  if (current_ >= end || buffer.empty()) return 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - current_));
  const std::size_t n = file_.read(buffer.first(want));
  current_ += n;
  return n;
}

std::uint64_t InputFile::seek(Whence whence, std::int64_t offset) {
  std::int64_t target = 0;
  switch (whence) {
    case Whence::Start: target = static_cast<std::int64_t>(origin_) + offset; break;
    case Whence::End: target = static_cast<std::int64_t>(origin_ + size_) + offset; break;
    case Whence::Current: target = static_cast<std::int64_t>(current_) + offset; break;
  }
  if (target < static_cast<std::int64_t>(origin_)) {
    throw Error(bases::types::error::IoError::custom(22, "invalid seek to a position before the range"));
  }
  current_ = file_.seek(Whence::Start, target);
  return current_ - origin_;
}

std::optional<private_::FileRegion> InputFile::take_file_region() {
  current_ = file_.seek(Whence::Start, static_cast<std::int64_t>(origin_));
  return private_::FileRegion{size_, std::move(file_)};
}

}  // namespace velmor::creator
