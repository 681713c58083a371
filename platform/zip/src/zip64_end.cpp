/*
 * Recognises and decodes the two zip64 records at the end of an archive. The locator test checks
 * the length before the signature, so short input simply answers false, while a wrong signature at
 * the located end record is an error.
 */
#include "platform/zip/zip64_end.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/le.hpp"
#include "velmor/bases/record/read.hpp"

namespace platform::zip {

bool Zip64Locator::matches(std::span<const std::uint8_t> b) {
  return b.size() >= fixed_size && le32(b, 0) == record_signature;
}

Zip64Locator Zip64Locator::parse(std::span<const std::uint8_t> b) { return record::read<Zip64Locator>(b); }

Zip64EndOfCentralDirectory Zip64EndOfCentralDirectory::parse(std::span<const std::uint8_t> b, std::uint64_t offset) {
  if (le32(b, 0) != record_signature)
    fail_structure("no zip64 end of central directory where its locator points", offset);
  return record::read<Zip64EndOfCentralDirectory>(b, offset);
}

}  // namespace platform::zip
