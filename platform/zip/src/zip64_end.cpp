#include "platform/zip/zip64_end.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/le.hpp"

namespace platform::zip {

bool Zip64Locator::matches(std::span<const std::uint8_t> b) {
  return b.size() >= fixed_size && le32(b, 0) == record_signature;
}

Zip64Locator Zip64Locator::parse(std::span<const std::uint8_t> b) {
  Zip64Locator r;
  r.disk_with_record = le32(b, disk_with_record_at);
  r.record_offset = le64(b, record_offset_at);
  r.disks = le32(b, disks_at);
  return r;
}

Zip64EndOfCentralDirectory Zip64EndOfCentralDirectory::parse(std::span<const std::uint8_t> b, std::uint64_t offset) {
  if (le32(b, 0) != record_signature)
    fail_structure("no zip64 end of central directory where its locator points", offset);
  Zip64EndOfCentralDirectory r;
  r.disk = le32(b, disk_at);
  r.disk_with_directory = le32(b, disk_with_directory_at);
  r.entries_on_disk = le64(b, entries_on_disk_at);
  r.entries = le64(b, entries_at);
  r.directory_size = le64(b, directory_size_at);
  r.directory_offset = le64(b, directory_offset_at);
  return r;
}

}  // namespace platform::zip
