// What the fixed records need beyond their layout tables: new uuids, the pack header's
// constructor, the check record and content infos.
#include <uuid/uuid.h>

#include <algorithm>
#include <cassert>
#include <string>

#include "velmor/bases/types/error.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/pack_header.hpp"

namespace velmor::common {

using bases::write::private_::Serializer;

// uuid_t is a plain C array, so its bytes are copied over to the Uuid in the order libuuid made
// them.
Uuid new_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  Uuid out;
  std::copy(std::begin(raw), std::end(raw), out.begin());
  return out;
}

// Draws a fresh uuid on construction, so two headers built from the same arguments still differ.
PackHeader::PackHeader(PackKind kind, bases::types::Size size_, bases::types::Offset check_pos, std::uint32_t vendor)
    : pack_kind(kind), vendor_id(vendor), uuid(new_uuid()), pack_size(size_), check_info_pos(check_pos) {}

std::size_t CheckInfo::serialize(Serializer& ser) const {
  // n starts with the kind byte; the hash follows for Blake3 alone, and the assert ties the total
  // to the layout sizes.
  std::size_t n = ser.write_u8(static_cast<std::uint8_t>(kind));
  if (kind == CheckKind::Blake3) n += ser.write_data(hash);
  assert(n == (kind == CheckKind::Blake3 ? blake3_size : none_size));
  return n;
}

std::uint32_t ContentInfo::to_u32() const {
  // from_u32 uses max_blob_count as its bit mask, so an index equal to it still fits, while the
  // cluster bound is exclusive. Both are checked before packing, where a blob index too large
  // would spill into the cluster bits.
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

}  // namespace velmor::common
