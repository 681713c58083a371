/*
 * Parses pack kinds, compression types and the pack header, turning raw bytes into enumerators
 * only after checking them. The header parser goes through magic, fields and version in that
 * order, and each step throws on a mismatch.
 */
#include "velmor/reader/records.hpp"

#include <algorithm>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::parse {

using common::PackHeader;

namespace {

void check_magic(Parser& parser) {
  const auto magic = parser.read_slice(PackHeader::magic.size());
  if (!std::equal(magic.begin(), magic.end(), PackHeader::magic.begin())) {
    throw Error::format("Not a VMR kind", parser.global_offset());
  }
}

void check_version(const PackHeader& header) {
  // Both numbers must match exactly, so a differing minor version is refused too.
  if (header.major != PackHeader::major_version || header.minor != PackHeader::minor_version) {
    throw Error(types::error::ErrorKind(types::error::VersionError{header.major, header.minor}));
  }
}

}  // namespace

common::PackKind Parsable<common::PackKind>::parse(Parser& parser) {
  const std::uint8_t byte = parser.read_u8();
  // Listing the kinds is needed because a cast alone would accept bytes that name no enumerator.
  switch (byte) {
    case static_cast<std::uint8_t>(common::PackKind::Container):
    case static_cast<std::uint8_t>(common::PackKind::Content):
    case static_cast<std::uint8_t>(common::PackKind::Directory):
    case static_cast<std::uint8_t>(common::PackKind::Manifest):
      return static_cast<common::PackKind>(byte);
    default:
      throw Error::format("Invalid pack kind " + std::to_string(byte), parser.global_offset());
  }
}

common::CompressionType Parsable<common::CompressionType>::parse(Parser& parser) {
  const std::uint8_t byte = parser.read_u8();
  // This accepts every byte up to Zstd, so a type numbered above it needs a new bound.
  if (byte > static_cast<std::uint8_t>(common::CompressionType::Zstd)) {
    throw Error::format("Invalid compression type (" + std::to_string(byte) + ")", parser.global_offset());
  }
  return static_cast<common::CompressionType>(byte);
}

common::PackHeader Parsable<common::PackHeader>::parse(Parser& parser) {
  check_magic(parser);
  // The magic is already consumed, hence its size as the second argument. The version is checked
  // afterwards because it is among these fields.
  const PackHeader header = record::read<PackHeader>(parser, PackHeader::magic.size());
  check_version(header);
  return header;
}

}  // namespace velmor::bases::parse
