// The manifest pack as read: the directory pack's record, the records of every other pack, and
// the manifest's value store (kept, not read).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "velmor/bases/parse/reader.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/reader/directory_pack/value_store.hpp"

namespace velmor::reader::manifest {

class ManifestPack {
 public:
  // Over the manifest held in memory. A header kind other than 'm' is
  // "Pack Magic is not ManifestPack"; a record table that does not fit before the check record
  // is a format error.
  static ManifestPack open(bases::parse::Reader manifest);

  const common::PackHeader& pack_header() const { return pack_header_; }
  const common::ManifestPackHeader& header() const { return header_; }
  // Absent when the manifest lists no directory pack.
  const std::optional<common::PackInfo>& directory_pack_info() const { return directory_pack_info_; }
  const std::vector<common::PackInfo>& pack_infos() const { return pack_infos_; }
  // The largest pack id of the records other than the directory pack's (0 when none).
  std::uint16_t max_id() const { return max_id_; }
  const std::shared_ptr<const directory_pack::value_store::ValueStore>& value_store() const { return value_store_; }

 private:
  ManifestPack() = default;

  common::PackHeader pack_header_;
  common::ManifestPackHeader header_;
  std::optional<common::PackInfo> directory_pack_info_;
  std::vector<common::PackInfo> pack_infos_;
  std::uint16_t max_id_ = 0;
  std::shared_ptr<const directory_pack::value_store::ValueStore> value_store_;
  bases::parse::Reader reader_;
};

}  // namespace velmor::reader::manifest
