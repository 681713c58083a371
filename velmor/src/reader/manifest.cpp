/*
 * Loads a manifest pack: its two headers, the table of pack records and an optional value store.
 * The table has no stored position; it ends where the check record begins, so its start is
 * computed backwards from there.
 */
#include "velmor/reader/manifest.hpp"

#include <algorithm>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/records.hpp"

namespace velmor::reader::manifest {

using common::PackHeader;
using common::PackInfo;

ManifestPack ManifestPack::open(bases::parse::Reader manifest) {
  ManifestPack out;
  out.pack_header_ = manifest.parse_block_in<PackHeader>(0, PackHeader::size);
  if (out.pack_header_.pack_kind != common::PackKind::Manifest) throw Error::format("Pack Magic is not ManifestPack");
  out.header_ = manifest.parse_block_in<common::ManifestPackHeader>(PackHeader::size + bases::crc::crc_size,
                                                                    common::ManifestPackHeader::size);
  // Widening first makes the product 64-bit, and the test below keeps check_pos - table_size from
  // underflowing.
  const std::uint64_t table_size = std::uint64_t{PackInfo::stride} * out.header_.pack_count;
  const auto check_pos = out.pack_header_.check_info_pos;
  if (table_size > check_pos) {
    throw Error::format("Manifest records (" + std::to_string(out.header_.pack_count) +
                        ") do not fit before its check record at " + bases::types::display_offset(check_pos));
  }
  const bases::types::Offset first = check_pos - table_size;
  // The reservation is capped by how many records the manifest could hold, whatever the count
  // claims.
  out.pack_infos_.reserve(std::min<std::size_t>(out.header_.pack_count, manifest.size() / PackInfo::stride));
  for (std::uint64_t i = 0; i < out.header_.pack_count; ++i) {
    auto info = manifest.parse_block_in<PackInfo>(first + PackInfo::stride * i, PackInfo::size);
    // The directory record is kept apart, so it neither appears in pack_infos_ nor affects
    // max_id_.
    if (info.pack_kind == common::PackKind::Directory) {
      out.directory_pack_info_ = std::move(info);
      continue;
    }
    out.max_id_ = std::max(out.max_id_, info.pack_id.value);
    out.pack_infos_.push_back(std::move(info));
  }
  const auto store_at = out.header_.value_store;
  // Zero marks a manifest that has no value store.
  if (store_at.to_u64() != 0) {
    out.value_store_ = std::make_shared<const directory_pack::value_store::ValueStore>(
        manifest.parse_data_block<directory_pack::value_store::ValueStore>(store_at));
  }
  // Moved last, because the parsing above still reads through manifest.
  out.reader_ = std::move(manifest);
  return out;
}

}  // namespace velmor::reader::manifest
