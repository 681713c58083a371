// Serialisation of the fixed records that every pack writer emits.
#include <uuid/uuid.h>

#include <algorithm>
#include <cassert>
#include <string>

#include "velmor/bases/types/error.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/cluster_header.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/common/pack_locator.hpp"

namespace velmor::common {

using bases::types::ByteSize;
using bases::write::private_::Serializer;

namespace {

// Every kind header ends alike: its own fields fill it up to `reserved`, zeros up to the free data.
std::size_t end_kind_header(Serializer& ser, std::size_t written, std::size_t reserved,
                            const bases::types::FreeData& free_data) {
  assert(written == reserved);
  std::size_t n = written + ser.write_zeros(kind_header_free_data_offset - reserved);
  n += ser.write_data(free_data);
  assert(n == kind_header_size);
  return n;
}

}  // namespace

Uuid new_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  Uuid out;
  std::copy(std::begin(raw), std::end(raw), out.begin());
  return out;
}

PackHeader::PackHeader(PackKind kind, bases::types::Size size_, bases::types::Offset check_pos, std::uint32_t vendor)
    : pack_kind(kind), vendor_id(vendor), uuid(new_uuid()), pack_size(size_), check_info_pos(check_pos) {}

std::size_t PackHeader::serialize(Serializer& ser) const {
  std::size_t n = ser.write_data(magic);
  n += ser.write_u8(static_cast<std::uint8_t>(pack_kind));
  n += ser.write_u32(vendor_id);
  n += ser.write_u8(major);
  n += ser.write_u8(minor);
  n += ser.write_data(uuid);
  n += ser.write_u8(flags);
  assert(n == Field::reserved1);
  n += ser.write_zeros(Field::pack_size - Field::reserved1);
  n += ser.write_u64(pack_size);
  n += ser.write_u64(check_info_pos);
  assert(n == Field::reserved2);
  n += ser.write_zeros(size - Field::reserved2);
  assert(n == size);
  return n;
}

std::size_t ContainerPackHeader::serialize(Serializer& ser) const {
  std::size_t n = ser.write_u64(locators_pos);
  n += ser.write_u16(pack_count);
  return end_kind_header(ser, n, Field::reserved, free_data);
}

std::size_t ManifestPackHeader::serialize(Serializer& ser) const {
  std::size_t n = ser.write_u16(pack_count);
  n += bases::write::private_::serialize_sized_offset(ser, value_store);
  return end_kind_header(ser, n, Field::reserved, free_data);
}

std::size_t DirectoryPackHeader::serialize(Serializer& ser) const {
  std::size_t n = ser.write_u64(index_ptr_pos);
  n += ser.write_u64(entry_store_ptr_pos);
  n += ser.write_u64(value_store_ptr_pos);
  n += ser.write_u32(index_count);
  n += ser.write_u32(entry_store_count);
  n += ser.write_u8(value_store_count);
  return end_kind_header(ser, n, Field::reserved, free_data);
}

std::size_t ContentPackHeader::serialize(Serializer& ser) const {
  std::size_t n = ser.write_u64(content_ptr_pos);
  n += ser.write_u64(cluster_ptr_pos);
  n += ser.write_u32(content_count);
  n += ser.write_u32(cluster_count);
  return end_kind_header(ser, n, Field::reserved, free_data);
}

std::size_t PackLocator::serialize(Serializer& ser) const {
  std::size_t n = ser.write_data(uuid);
  n += ser.write_u64(pack_size);
  n += ser.write_u64(pack_pos);
  assert(n == size);
  return n;
}

std::size_t PackInfo::serialize(Serializer& ser) const {
  std::size_t n = ser.write_data(uuid);
  n += ser.write_u64(pack_size);
  n += bases::write::private_::serialize_sized_offset(ser, check_info);
  n += ser.write_u16(pack_id.value);
  n += ser.write_u8(static_cast<std::uint8_t>(pack_kind));
  n += ser.write_u8(0);
  n += ser.write_u16(free_data_id);
  assert(n == Field::pack_location);
  n += bases::write::private_::serialize_string_padded(ser, pack_location, max_location_size);
  assert(n == size);
  return n;
}

std::size_t CheckInfo::serialize(Serializer& ser) const {
  std::size_t n = ser.write_u8(static_cast<std::uint8_t>(kind));
  if (kind == CheckKind::Blake3) n += ser.write_data(hash);
  assert(n == (kind == CheckKind::Blake3 ? blake3_size : none_size));
  return n;
}

std::uint32_t ContentInfo::to_u32() const {
  if (blob_index.value > max_blob_count) {
    throw Error::other("Blob index " + std::to_string(blob_index.value) + " does not fit a content info");
  }
  if (cluster_index.value >= max_cluster_count) {
    throw Error::other("Cluster index " + std::to_string(cluster_index.value) + " does not fit a content info");
  }
  return (cluster_index.value << blob_bits) | blob_index.value;
}

ContentInfo ContentInfo::from_u32(std::uint32_t value) {
  return ContentInfo(bases::types::ClusterIdx(value >> blob_bits),
                     bases::types::BlobIdx(static_cast<std::uint16_t>(value & max_blob_count)));
}

std::size_t ContentInfo::serialize(Serializer& ser) const {
  const std::size_t n = ser.write_u32(to_u32());
  assert(n == size);
  return n;
}

std::size_t ClusterHeader::serialize(Serializer& ser) const {
  std::size_t n = ser.write_u8(static_cast<std::uint8_t>(compression));
  n += ser.write_u8(static_cast<std::uint8_t>(bases::types::byte_count(offset_size)));
  n += ser.write_u16(blob_count.value);
  assert(n == size);
  return n;
}

}  // namespace velmor::common
