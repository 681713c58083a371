#include "platform/zip/end_of_central_directory.hpp"

#include "platform/zip/le.hpp"

namespace platform::zip {

EndOfCentralDirectory EndOfCentralDirectory::parse(std::span<const std::uint8_t> b) {
  EndOfCentralDirectory r;
  r.disk = le16(b, disk_at);
  r.disk_with_directory = le16(b, disk_with_directory_at);
  r.entries_on_disk = le16(b, entries_on_disk_at);
  r.entries = le16(b, entries_at);
  r.directory_size = le32(b, directory_size_at);
  r.directory_offset = le32(b, directory_offset_at);
  r.comment_size = le16(b, comment_size_at);
  return r;
}

}  // namespace platform::zip
