#include "platform/zip/end_of_central_directory.hpp"

#include "platform/zip/le.hpp"

namespace platform::zip {

EndOfCentralDirectory EndOfCentralDirectory::parse(std::span<const std::uint8_t> b) {
  EndOfCentralDirectory r;
  r.disk = le16(b, kDisk);
  r.disk_with_directory = le16(b, kDiskWithDirectory);
  r.entries_on_disk = le16(b, kEntriesOnDisk);
  r.entries = le16(b, kEntries);
  r.directory_size = le32(b, kDirectorySize);
  r.directory_offset = le32(b, kDirectoryOffset);
  r.comment_size = le16(b, kCommentSize);
  return r;
}

}  // namespace platform::zip
