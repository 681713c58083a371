#include "stored_entry.hpp"

#include "platform/zip/crc32.hpp"
#include "platform/zip/error.hpp"

namespace zip2kiv {

std::size_t StoredEntry::read(std::span<std::uint8_t> buffer) {
  const std::uint64_t at = range_->stream_position();
  const std::size_t n = range_->read(buffer);
  // Only reads that continue the first pass count; later passes read what was already checked.
  if (checked_ || at != covered_) return n;
  crc_ = platform::zip::crc32_update(crc_, buffer.first(n));
  covered_ += n;
  if (covered_ == range_->size()) {
    checked_ = true;
    if (crc_ != expected_crc_) platform::zip::fail_crc_mismatch(name_);
  }
  return n;
}

std::optional<velmor::creator::private_::FileRegion> StoredEntry::take_file_region() {
  range_->rewind();
  return std::nullopt;
}

}  // namespace zip2kiv
