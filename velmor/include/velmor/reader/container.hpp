// An opened container: its manifest, its directory pack with the value and entry storages, and
// its content packs, each opened on the first request for one of its contents.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/reader/content_pack/content_pack.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/locator.hpp"
#include "velmor/reader/manifest.hpp"
#include "velmor/reader/once_slots.hpp"

namespace velmor::reader::velmor {

// A pack that no locator found: the filesystem answers with an error of its own.
struct MissingPack {
  ::velmor::common::PackInfo info;
};

template <class T>
using Outcome = std::variant<T, MissingPack>;

using ContentPackPtr = std::shared_ptr<::velmor::reader::content_pack::ContentPack>;

class Container {
 public:
  // Opens the file at `path` (a container, or a bare manifest pack), its manifest and its
  // directory pack. Packs in other files are looked for in the file's directory.
  static std::shared_ptr<Container> open(const std::filesystem::path& path);

  // A pack id past the manifest's ids, or without a record, is kind Arg. A pack found damaged
  // when opened fails every later request with the same error, without being read again.
  Outcome<ContentPackPtr> get_pack(::velmor::bases::types::PackId id) const;
  Outcome<::velmor::bases::io::ByteRegion> get_bytes(::velmor::bases::types::ContentAddress address) const;
  ::velmor::reader::directory_pack::Index get_index_for_name(std::string_view name) const;

  const ::velmor::reader::manifest::ManifestPack& manifest() const { return manifest_; }
  const std::shared_ptr<const ::velmor::reader::directory_pack::DirectoryPack>& directory_pack() const {
    return directory_pack_;
  }
  const std::shared_ptr<::velmor::reader::directory_pack::ValueStorage>& value_storage() const {
    return value_storage_;
  }
  const std::shared_ptr<::velmor::reader::directory_pack::EntryStorage>& entry_storage() const {
    return entry_storage_;
  }
  std::size_t content_pack_cell_count() const { return cells_.size(); }

  Container(::velmor::reader::manifest::ManifestPack manifest,
            std::shared_ptr<const ::velmor::reader::locator::PackLocatorTrait> locator,
            std::shared_ptr<const ::velmor::reader::directory_pack::DirectoryPack> directory_pack);

 private:
  ::velmor::reader::manifest::ManifestPack manifest_;
  std::shared_ptr<const ::velmor::reader::locator::PackLocatorTrait> locator_;
  std::shared_ptr<const ::velmor::reader::directory_pack::DirectoryPack> directory_pack_;
  std::shared_ptr<::velmor::reader::directory_pack::ValueStorage> value_storage_;
  std::shared_ptr<::velmor::reader::directory_pack::EntryStorage> entry_storage_;
  ::velmor::reader::OnceSlots<ContentPackPtr> cells_;
};

}  // namespace velmor::reader::velmor
