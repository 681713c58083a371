// The packs of one container file, found by uuid. A file holding one bare pack is read as a
// container of that one pack.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "velmor/bases/parse/reader.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/reader/locator.hpp"

namespace velmor::reader::locator {

class ContainerPack final : public PackLocatorTrait {
 public:
  // Over a container pack: its header must be of kind 'C' ("Pack Magic is not Container Pack").
  static ContainerPack open(const bases::parse::Reader& container);
  // One bare pack under its uuid.
  static ContainerPack new_fake(bases::parse::Reader pack, const common::Uuid& uuid);

  // Ignores the location.
  std::optional<bases::parse::Reader> locate(const common::Uuid& uuid,
                                             std::span<const std::uint8_t> location) const override;

  // The first pack whose checked header is of kind 'm', or none.
  std::optional<bases::parse::Reader> get_manifest_pack_reader() const;

  const std::vector<common::Uuid>& uuids() const { return uuids_; }

 private:
  ContainerPack() = default;

  std::map<common::Uuid, bases::parse::Reader> packs_;
  std::vector<common::Uuid> uuids_;
};

// Reads the pack header at the file's start (or, when it fails its check, the mirrored copy at
// the end) and opens what it describes: a container pack, or a bare pack as a one-pack container.
ContainerPack open_as_container_pack(const bases::parse::Reader& file);

}  // namespace velmor::reader::locator
