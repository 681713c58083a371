#include "platform/zip/local_header.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/le.hpp"

namespace platform::zip {

LocalHeader LocalHeader::parse(std::span<const std::uint8_t> b, std::uint64_t offset) {
  if (le32(b, 0) != record_signature) fail_structure("no local header where the central directory points", offset);
  LocalHeader h;
  h.name_size = le16(b, name_size_at);
  h.extra_size = le16(b, extra_size_at);
  return h;
}

}  // namespace platform::zip
