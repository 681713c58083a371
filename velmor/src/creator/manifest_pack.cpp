/*
 * Writes a manifest pack listing other packs. Packs are gathered with add_pack; finalize then lays
 * out the check infos, the value store holding their free data, and the fixed-stride records,
 * before close_pack adds the headers and the check. The records come last because they hold the
 * offsets and ids produced by the earlier steps.
 */
#include "velmor/creator/manifest_pack.hpp"

#include <string>

#include "directory_pack/pack_view.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/creator/manifest_check_stream.hpp"
#include "velmor/creator/pack_frame.hpp"

namespace velmor::creator {

using bases::io::Whence;
using common::PackInfo;
using directory_pack::value_store::ValueHandle;
using directory_pack::value_store::ValueStore;

ManifestPackCreator::ManifestPackCreator(std::uint32_t vendor_id, bases::types::FreeData free_data)
    : value_store_(ValueStore::new_indexed(0)), free_data_(free_data), vendor_id_(vendor_id) {}

void ManifestPackCreator::add_pack(PackData pack, std::string location) {
  packs_.emplace_back(std::move(pack), std::move(location));
}

common::Uuid ManifestPackCreator::finalize(bases::write::private_::OutStream& out) && {
  // Both limits are tested before the first byte is written, so a rejected manifest leaves the
  // output untouched.
  for (const auto& [pack, location] : packs_) {
    if (location.size() > PackInfo::max_location_size) {
      throw Error::other("The pack location \"" + location + "\" is " + std::to_string(location.size()) +
                         " bytes long, longer than the maximum of 213");
    }
  }
  if (packs_.size() > 0xFFFF) throw Error::other_static("A manifest cannot list more than 65535 packs");

  const bases::types::Offset origin = out.tell();
  private_::PackView view(out, origin);
  // Leaves room for the headers, which close_pack fills in once the offsets are known.
  view.seek(Whence::Start, common::PackHeader::headers_size);

  std::vector<ValueHandle> handles;
  handles.reserve(packs_.size());
  // Handles stay in the order of packs_, so handles[i] belongs to packs_[i]. Packs with equal free
  // data share one stored value.
  for (const auto& [pack, location] : packs_) handles.push_back(value_store_.add_value(pack.free_data));
  value_store_.finalize(bases::types::ValueStoreIdx(0));

  std::vector<PackInfo> infos;
  infos.reserve(packs_.size());
  for (std::size_t i = 0; i < packs_.size(); ++i) {
    auto& [pack, location] = packs_[i];
    const bases::types::Offset p = view.tell();
    view.ser_write(pack.check_info);
    const bases::types::Offset q = view.tell();
    PackInfo info;
    info.uuid = pack.uuid;
    info.pack_size = pack.pack_size;
    // The one pointer whose size counts the CRC of what it points at.
    info.check_info = bases::types::SizedOffset{q - p, p};
    info.pack_id = pack.pack_id;
    info.pack_kind = pack.pack_kind;
    // The store must be finalized before this call. The cast loses nothing: with at most 65535
    // packs, the highest rank is 65534.
    info.free_data_id = static_cast<std::uint16_t>(handles[i].get());
    // Empties the location in packs_, one reason finalize can be called only on an rvalue.
    info.pack_location = std::move(location);
    infos.push_back(std::move(info));
  }
  const bases::types::SizedOffset value_store = value_store_.write(view);

  const bases::types::Offset records_start = view.tell();
  for (const auto& info : infos) view.ser_write(info);
  const bases::types::Offset check_pos = view.tell();

  common::ManifestPackHeader kind_header;
  kind_header.pack_count = static_cast<std::uint16_t>(packs_.size());
  kind_header.value_store = value_store;
  kind_header.free_data = free_data_;
  // Reads through the same view that close_pack rewinds, and is captured by reference, so it must
  // live until close_pack returns.
  ManifestCheckStream masked(view, records_start, infos.size());
  const private_::PackClosing closing{
      .kind = common::PackKind::Manifest,
      .check_pos = check_pos,
      .vendor_id = vendor_id_,
      .checked_bytes = [&](std::span<std::uint8_t> buffer) { return masked.read(buffer); }};
  return private_::close_pack(view, closing, kind_header).header.uuid;
}

}  // namespace velmor::creator
