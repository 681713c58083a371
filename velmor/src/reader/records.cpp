#include "velmor/reader/records.hpp"

#include <algorithm>

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::parse {

using common::PackHeader;
using common::PackInfo;

namespace {

template <std::size_t N>
void read_array(Parser& parser, std::array<std::uint8_t, N>& out) {
  parser.read_data(out);
}

// Every kind header ends alike: reserved bytes after its own fields, then the free data.
template <class H>
H with_free_data(Parser& parser, H header) {
  parser.skip(H::Field::free_data - H::Field::reserved);
  header.free_data = parse::parse<types::FreeData>(parser);
  return header;
}

}  // namespace

common::PackKind Parsable<common::PackKind>::parse(Parser& parser) {
  const std::uint8_t byte = parser.read_u8();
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

common::PackHeader Parsable<common::PackHeader>::parse(Parser& parser) {
  using F = PackHeader::Field;
  const auto magic = parser.read_slice(PackHeader::magic.size());
  if (!std::equal(magic.begin(), magic.end(), PackHeader::magic.begin())) {
    throw Error::format("Not a VMR kind", parser.global_offset());
  }
  PackHeader header;
  header.pack_kind = parse::parse<common::PackKind>(parser);
  header.vendor_id = parser.read_u32();
  const std::uint8_t major = parser.read_u8();
  const std::uint8_t minor = parser.read_u8();
  if (major != PackHeader::major_version || minor != PackHeader::minor_version) {
    throw Error(types::error::ErrorKind(types::error::VersionError{major, minor}));
  }
  read_array(parser, header.uuid);
  header.flags = parser.read_u8();
  parser.skip(F::pack_size - F::reserved1);
  header.pack_size = parser.read_u64();
  header.check_info_pos = parser.read_u64();
  parser.skip(PackHeader::size - F::reserved2);
  return header;
}

common::ContainerPackHeader Parsable<common::ContainerPackHeader>::parse(Parser& parser) {
  using H = common::ContainerPackHeader;
  H header;
  header.locators_pos = parser.read_u64();
  header.pack_count = parser.read_u16();
  return with_free_data(parser, header);
}

common::ManifestPackHeader Parsable<common::ManifestPackHeader>::parse(Parser& parser) {
  using H = common::ManifestPackHeader;
  H header;
  header.pack_count = parser.read_u16();
  header.value_store = parse::parse<types::SizedOffset>(parser);
  return with_free_data(parser, header);
}

common::DirectoryPackHeader Parsable<common::DirectoryPackHeader>::parse(Parser& parser) {
  using H = common::DirectoryPackHeader;
  H header;
  header.index_ptr_pos = parser.read_u64();
  header.entry_store_ptr_pos = parser.read_u64();
  header.value_store_ptr_pos = parser.read_u64();
  header.index_count = parser.read_u32();
  header.entry_store_count = parser.read_u32();
  header.value_store_count = parser.read_u8();
  return with_free_data(parser, header);
}

common::ContentPackHeader Parsable<common::ContentPackHeader>::parse(Parser& parser) {
  using H = common::ContentPackHeader;
  H header;
  header.content_ptr_pos = parser.read_u64();
  header.cluster_ptr_pos = parser.read_u64();
  header.content_count = parser.read_u32();
  header.cluster_count = parser.read_u32();
  return with_free_data(parser, header);
}

common::PackLocator Parsable<common::PackLocator>::parse(Parser& parser) {
  common::PackLocator locator;
  read_array(parser, locator.uuid);
  locator.pack_size = parser.read_u64();
  locator.pack_pos = parser.read_u64();
  return locator;
}

common::PackInfo Parsable<common::PackInfo>::parse(Parser& parser) {
  PackInfo info;
  read_array(parser, info.uuid);
  info.pack_size = parser.read_u64();
  info.check_info = parse::parse<types::SizedOffset>(parser);
  info.pack_id = types::PackId(parser.read_u16());
  info.pack_kind = parse::parse<common::PackKind>(parser);
  parser.read_u8();  // the free byte, never interpreted
  info.free_data_id = parser.read_u16();
  const PString location = PString::parse(parser);
  info.pack_location.assign(location.bytes.begin(), location.bytes.end());
  parser.skip(PackInfo::max_location_size - location.bytes.size());
  return info;
}

common::CompressionType Parsable<common::CompressionType>::parse(Parser& parser) {
  const std::uint8_t byte = parser.read_u8();
  if (byte > static_cast<std::uint8_t>(common::CompressionType::Zstd)) {
    throw Error::format("Invalid compression type (" + std::to_string(byte) + ")", parser.global_offset());
  }
  return static_cast<common::CompressionType>(byte);
}

}  // namespace velmor::bases::parse
