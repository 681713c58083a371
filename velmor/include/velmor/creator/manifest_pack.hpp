// The manifest pack: the entry point of a container, listing every other pack with a copy of its
// check record, its free data (in an indexed value store) and, when it lies elsewhere, its file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/creator/directory_pack/value_store.hpp"
#include "velmor/creator/pack_data.hpp"

namespace velmor::creator {

class ManifestPackCreator {
 public:
  ManifestPackCreator(std::uint32_t vendor_id, bases::types::FreeData free_data);

  // `location` is empty for a pack in the manifest's own container, else the name of its file.
  void add_pack(PackData pack, std::string location);

  // Writes the whole manifest from the output's current position and returns its uuid. A location
  // longer than 213 bytes is refused before anything is written.
  common::Uuid finalize(bases::write::private_::OutStream& out) &&;

 private:
  std::vector<std::pair<PackData, std::string>> packs_;
  directory_pack::value_store::StoreHandle value_store_;
  bases::types::FreeData free_data_;
  std::uint32_t vendor_id_;
};

}  // namespace velmor::creator
