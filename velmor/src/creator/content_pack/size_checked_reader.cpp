/*
 * Compares the bytes a source yields with its declared size.
 */
#include "size_checked_reader.hpp"

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator::content_pack {

namespace {

// With 100 declared, a source ending at 60 "yielded 60 bytes"; one that reaches 130 "yielded more
// than 100 bytes", since its full length is unknown.
[[noreturn]] void size_mismatch(Size declared, Size yielded, bool more, const SourceSubject& subject) {
  throw Error(bases::types::error::IoError::custom(
      EIO, subject() + " yielded " + (more ? "more than " : "") + std::to_string(more ? declared : yielded) +
               " bytes, but its declared size is " + std::to_string(declared)));
}

}  // namespace

void check_declared_size(Size declared, Size total, const SourceSubject& subject) {
  if (total != declared) size_mismatch(declared, total, false, subject);
}

// Callers must read until 0, or missing bytes go unnoticed.
std::size_t SizeCheckedReader::read(std::span<std::uint8_t> buffer) {
  const std::size_t n = source_.read(buffer);
  if (n == 0) {
    check_declared_size(declared_, yielded_, subject_);
    return 0;
  }
  yielded_ += n;
  if (yielded_ > declared_) size_mismatch(declared_, yielded_, true, subject_);
  return n;
}

}  // namespace velmor::creator::content_pack
