/*
 * Opens an archive and hands out the contents its packs hold. Opening runs in a fixed order: the
 * manifest is read from the container pack, then names the directory pack, which is located and
 * opened in turn. Content packs wait until get_pack first asks for one; an opened pack is kept in
 * cells_ under its id. A pack that is listed but cannot be located comes back as a MissingPack
 * value, while an id the manifest does not list is an error.
 */
#include "velmor/reader/container.hpp"

#include <algorithm>

#include "velmor/bases/io/file_source.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/locator_container_pack.hpp"
#include "velmor/reader/locator_fs.hpp"

namespace velmor::reader::velmor {
namespace {

namespace dp = ::velmor::reader::directory_pack;
namespace loc = ::velmor::reader::locator;
using ::velmor::Error;

std::span<const std::uint8_t> location_of(const ::velmor::common::PackInfo& info) {
  return {reinterpret_cast<const std::uint8_t*>(info.pack_location.data()), info.pack_location.size()};
}

}  // namespace

// Members initialise in declaration order, so manifest_ must be declared before cells_, and
// directory_pack_ before the two storages built from it. Pack ids index cells_ directly, hence the
// + 1: a highest id of 3 needs 4 cells.
Container::Container(::velmor::reader::manifest::ManifestPack manifest,
                     std::shared_ptr<const loc::PackLocatorTrait> locator,
                     std::shared_ptr<const dp::DirectoryPack> directory_pack)
    : manifest_(std::move(manifest)),
      locator_(std::move(locator)),
      directory_pack_(std::move(directory_pack)),
      value_storage_(dp::create_value_storage(directory_pack_)),
      entry_storage_(dp::create_entry_storage(directory_pack_)),
      cells_(std::size_t{manifest_.max_id()} + 1) {}

std::shared_ptr<Container> Container::open(const std::filesystem::path& path) {
  if (!path.has_filename()) throw Error::other_static("The archive path names no file");
  // Content packs are located lazily: the directory is fixed now, so a later change of the
  // current directory (a daemonised mount) does not lose them.
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) throw Error::io_errno(ec.value());
  auto fs_locator = std::make_shared<const loc::FsLocator>(absolute.parent_path());
  const ::velmor::bases::parse::Reader file(::velmor::bases::io::FileSource::open(path.string()));
  auto container_pack = std::make_shared<const loc::ContainerPack>(loc::open_as_container_pack(file));

  const auto manifest_reader = container_pack->get_manifest_pack_reader();
  if (!manifest_reader) throw Error::other_static("Impossible to locate the manifest_pack");
  auto in_memory = manifest_reader->source()->cut(manifest_reader->region(), false, true);
  auto manifest = ::velmor::reader::manifest::ManifestPack::open(
      ::velmor::bases::parse::Reader(std::move(in_memory.source), in_memory.region));

  // Both the directory pack below and the content packs in get_pack are located through this
  // chain, so a pack may sit inside the archive or beside it.
  auto locator = std::make_shared<const loc::ChainedLocator>(
      std::vector<std::shared_ptr<const loc::PackLocatorTrait>>{container_pack, fs_locator});
  const auto& dir_info = manifest.directory_pack_info();
  if (!dir_info) throw Error::other_static("The manifest lists no directory pack");
  const auto dir_reader = locator->locate(dir_info->uuid, location_of(*dir_info));
  if (!dir_reader) throw Error::other_static("Impossible to locate the directory_pack");
  auto directory_pack = dp::DirectoryPack::open(*dir_reader);
  return std::make_shared<Container>(std::move(manifest), std::move(locator), std::move(directory_pack));
}

// Ids may have gaps, so passing the bounds check is not enough: with packs 1 and 3, id 2 has a
// cell but no manifest entry and throws. A missing pack fills no cell, so the next call tries to
// locate it again.
Outcome<ContentPackPtr> Container::get_pack(::velmor::bases::types::PackId id) const {
  if (id.value >= cells_.size()) throw Error(::velmor::bases::types::error::Arg{});
  if (auto pack = cells_.find(id.value)) return pack;
  const auto& infos = manifest_.pack_infos();
  const auto info = std::find_if(infos.begin(), infos.end(), [&](const auto& i) { return i.pack_id == id; });
  if (info == infos.end()) throw Error(::velmor::bases::types::error::Arg{});
  const auto reader = locator_->locate(info->uuid, location_of(*info));
  if (!reader) return MissingPack{*info};
  return cells_.fill(id.value, [&] { return ::velmor::reader::content_pack::ContentPack::create(*reader); });
}

Outcome<::velmor::bases::io::ByteRegion> Container::get_bytes(::velmor::bases::types::ContentAddress address) const {
  auto pack = get_pack(address.pack_id);
  if (auto* missing = std::get_if<MissingPack>(&pack)) return std::move(*missing);
  return std::get<ContentPackPtr>(pack)->get_content(address.content_id);
}

dp::Index Container::get_index_for_name(std::string_view name) const {
  return directory_pack_->get_index_from_name(name);
}

}  // namespace velmor::reader::velmor
