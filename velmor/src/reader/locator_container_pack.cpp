/*
 * Opens a file as a set of packs keyed by uuid. open_as_container_pack() finds where the pack
 * lies, from the header at the start or its mirror at the end, and then either reads the
 * container's locator table or wraps a single pack as a set of one. Callers can thus use locate()
 * the same way for both.
 */
#include "velmor/reader/locator_container_pack.hpp"

#include <algorithm>
#include <array>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_locator.hpp"
#include "velmor/reader/records.hpp"

namespace velmor::reader::locator {
namespace {

using bases::parse::Reader;
using common::PackHeader;

// The kind header follows the pack header and that header's checksum.
constexpr std::size_t kind_header_pos = PackHeader::size + bases::crc::crc_size;

PackHeader checked_header(const Reader& reader) { return reader.parse_block_in<PackHeader>(0, PackHeader::size); }

// The last 64 bytes of the file, reversed: a copy of the first 64 bytes of the pack that ends it.
PackHeader mirrored_header(const Reader& file) {
  const auto size = file.size();
  // Without this test the subtraction below would underflow on a short file.
  if (size < PackHeader::mirror_size) throw Error::format("File too short for a mirrored pack header");
  std::array<std::uint8_t, PackHeader::mirror_size> bytes{};
  // The read goes to the source, not the reader, so the region's begin must be added.
  file.source()->read_exact(file.region().begin + size - PackHeader::mirror_size, bytes);
  std::reverse(bytes.begin(), bytes.end());
  return checked_header(Reader(bases::io::make_array_source(bytes)));
}

}  // namespace

ContainerPack ContainerPack::open(const Reader& container) {
  const auto header = checked_header(container);
  // The pack kind is tested first because the next block only has this meaning in a container.
  if (header.pack_kind != common::PackKind::Container) throw Error::format("Pack Magic is not Container Pack");
  const auto kind =
      container.parse_block_in<common::ContainerPackHeader>(kind_header_pos, common::ContainerPackHeader::size);
  if (kind.locators_pos > container.size()) {
    throw Error::format("Pack locators at " + bases::types::display_offset(kind.locators_pos) +
                        " lie past the container (" + bases::types::display_size(container.size()) + ")");
  }
  ContainerPack out;
  for (std::uint64_t i = 0; i < kind.pack_count; ++i) {
    const auto locator = container.parse_block_in<common::PackLocator>(
        kind.locators_pos + common::PackLocator::stride * i, common::PackLocator::size);
    auto sub = container.create_sub_reader(locator.pack_pos, locator.pack_size);
    // If a uuid occurs twice, the later pack replaces the earlier one in the map, while uuids_
    // records both in table order.
    out.packs_.insert_or_assign(locator.uuid, std::move(sub));
    out.uuids_.push_back(locator.uuid);
  }
  return out;
}

ContainerPack ContainerPack::new_fake(Reader pack, const common::Uuid& uuid) {
  ContainerPack out;
  out.packs_.emplace(uuid, std::move(pack));
  out.uuids_.push_back(uuid);
  return out;
}

// The uuid alone decides; the location is ignored because the packs are already open.
std::optional<Reader> ContainerPack::locate(const common::Uuid& uuid, std::span<const std::uint8_t>) const {
  const auto it = packs_.find(uuid);
  if (it == packs_.end()) return std::nullopt;
  return it->second;
}

// Kinds are not kept in the map, so each pack's header is parsed until a manifest turns up.
std::optional<Reader> ContainerPack::get_manifest_pack_reader() const {
  for (const auto& [uuid, reader] : packs_) {
    if (checked_header(reader).pack_kind == common::PackKind::Manifest) return reader;
  }
  return std::nullopt;
}

ContainerPack open_as_container_pack(const Reader& file) {
  // Refuses what is not a pack at all (magic, kind, version, too short) before anything else.
  file.parse_block_unchecked_at<PackHeader>(0);
  PackHeader header;
  bases::types::Offset start = 0;
  // A leading header that fails to parse is not final: the pack may sit at the end of the file,
  // behind other bytes. An error from the mirrored header does reach the caller.
  try {
    header = checked_header(file);
  } catch (const Error&) {
    header = mirrored_header(file);
    // This guards the subtraction below. A pack of 300 bytes in a file of 1000 starts at 700.
    if (header.pack_size > file.size()) {
      throw Error::format("Mirrored pack header claims " + bases::types::display_size(header.pack_size) +
                          ", more than the file (" + bases::types::display_size(file.size()) + ")");
    }
    start = file.size() - header.pack_size;
  }
  // Limiting the view to pack_size leaves out bytes after a pack that starts at 0.
  auto pack = file.create_sub_reader(start, header.pack_size);
  if (header.pack_kind == common::PackKind::Container) return ContainerPack::open(pack);
  return ContainerPack::new_fake(std::move(pack), header.uuid);
}

}  // namespace velmor::reader::locator
