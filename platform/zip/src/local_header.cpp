/*
 * Decodes the local header found at the offset the central directory gives, failing with that
 * offset when the record signature is absent.
 */
#include "platform/zip/local_header.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/le.hpp"
#include "velmor/bases/record/read.hpp"

namespace platform::zip {

LocalHeader LocalHeader::parse(std::span<const std::uint8_t> b, std::uint64_t offset) {
  if (le32(b, 0) != record_signature) fail_structure("no local header where the central directory points", offset);
  return record::read<LocalHeader>(b, offset);
}

}  // namespace platform::zip
