#include "platform/zip/zip64_end.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/le.hpp"

namespace platform::zip {

bool Zip64Locator::matches(std::span<const std::uint8_t> b) { return b.size() >= kSize && le32(b, 0) == kSignature; }

Zip64Locator Zip64Locator::parse(std::span<const std::uint8_t> b) {
  Zip64Locator r;
  r.disk_with_record = le32(b, kDiskWithRecord);
  r.record_offset = le64(b, kRecordOffset);
  r.disks = le32(b, kDisks);
  return r;
}

Zip64EndOfCentralDirectory Zip64EndOfCentralDirectory::parse(std::span<const std::uint8_t> b, std::uint64_t offset) {
  if (le32(b, 0) != kSignature) fail_structure("no zip64 end of central directory where its locator points", offset);
  Zip64EndOfCentralDirectory r;
  r.disk = le32(b, kDisk);
  r.disk_with_directory = le32(b, kDiskWithDirectory);
  r.entries_on_disk = le64(b, kEntriesOnDisk);
  r.entries = le64(b, kEntries);
  r.directory_size = le64(b, kDirectorySize);
  r.directory_offset = le64(b, kDirectoryOffset);
  return r;
}

}  // namespace platform::zip
