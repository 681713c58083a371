/*
 * Answers questions about single entries of the store. Each method fetches the record by index,
 * and those that need a property of one variant read the type first, because that property exists
 * only in records of its own variant. For another type the answer is empty, with light_file and
 * light_dir still reporting the type found, so a caller can tell a wrong kind of entry from a
 * failed read, which throws.
 */
#include "libkiv/kiv_fs/entry_reader.hpp"

#include <limits>

#include "velmor/bases/types/error.hpp"

namespace libkiv::kiv_fs {
namespace {

using velmor::Error;

std::uint64_t directory_size(std::uint64_t nb_children) {
  constexpr std::uint64_t per_child = 10;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Checked before multiplying, so a huge count gives the largest value instead of wrapping to a
  // small one. Otherwise no children give 10 and 3 children give 40.
  if (nb_children >= (most - per_child) / per_child) return most;
  return nb_children * per_child + per_child;
}

}  // namespace

EntryReader::EntryReader(const common::properties::AllProperties& properties)
    : store_(properties.store),
      variant_id_offset_(properties.variant_id_offset),
      name_(properties.name),
      parent_(properties.parent),
      owner_(properties.owner),
      group_(properties.group),
      rights_(properties.rights),
      mtime_(properties.mtime),
      file_content_(properties.file_content),
      file_size_(properties.file_size),
      dir_first_child_(properties.dir_first_child),
      dir_nb_children_(properties.dir_nb_children),
      link_target_(properties.link_target) {}

EntryType EntryReader::kind(const velmor::bases::parse::RandomParser& record) const {
  return common::entry_type::read(record, variant_id_offset_);
}

// The content's address is decoded, not the content itself.
LightFile EntryReader::light_file(EntryIdx idx) const {
  const auto record = this->record(idx);
  const EntryType kind = this->kind(record);
  if (kind != EntryType::File) return LightFile{kind, std::nullopt};
  return LightFile{kind, file_content_.create(record)};
}

LightDir EntryReader::light_dir(EntryIdx idx) const {
  const auto record = this->record(idx);
  const EntryType kind = this->kind(record);
  if (kind != EntryType::Dir) return LightDir{kind, std::nullopt};
  const std::uint64_t first_child = dir_first_child_.create(record);
  const std::uint64_t nb_children = dir_nb_children_.create(record);
  // Children must be entries of this store: a damaged count would send the search past them.
  return LightDir{kind, Range::checked(first_child, nb_children, store_->entry_count())};
}

std::optional<std::vector<std::uint8_t>> EntryReader::link_target(EntryIdx idx) const {
  const auto record = this->record(idx);
  if (kind(record) != EntryType::Link) return std::nullopt;
  return link_target_.create(record).to_vec();
}

LightCommonPath EntryReader::common_path(EntryIdx idx) const {
  const auto record = this->record(idx);
  auto name = name_.create(record).to_vec();
  return LightCommonPath{std::move(name), kind(record)};
}

std::optional<EntryIdx> EntryReader::parent(EntryIdx idx) const {
  const std::uint64_t parent = parent_.create(record(idx));
  // The stored value is one more than the index: 0 means the root, which has no entry, and 5 means
  // entry 4.
  if (parent == 0) return std::nullopt;
  return EntryIdx(static_cast<std::uint32_t>(parent - 1));
}

Attr EntryReader::attr(EntryIdx idx) const {
  const auto record = this->record(idx);
  Attr attr;
  attr.kind = kind(record);
  switch (attr.kind) {
    case EntryType::File:
      attr.size = file_size_.create(record);
      break;
    case EntryType::Dir:
      attr.size = directory_size(dir_nb_children_.create(record));
      break;
    case EntryType::Link: {
      const auto target = link_target_.create(record);
      // The length is used when the value can tell it; otherwise the target is read whole and its
      // bytes are counted.
      attr.size = target.size() ? *target.size() : target.to_vec().size();
      break;
    }
  }
  const std::uint64_t rights = rights_.create(record);
  const std::uint64_t mtime = mtime_.create(record);
  const std::uint64_t owner = owner_.create(record);
  const std::uint64_t group = group_.create(record);
  // Entry 0 gets entry_base and entry 5 gets entry_base + 5. The index is widened to 64 bits
  // first, so the sum cannot wrap at 32.
  attr.ino = std::uint64_t{idx.value} + Ino::entry_base;
  // A directory's size is computed from its number of children and stands for no stored bytes, so
  // it claims no blocks.
  attr.blocks = attr.kind == EntryType::Dir ? 0 : blocks_of(attr.size);
  attr.mtime = time_of(mtime);
  // Rights are masked before they are narrowed, so bits outside read_only_mask are not shown,
  // whatever the archive stores.
  attr.perm = static_cast<std::uint16_t>(rights & read_only_mask);
  attr.nlink = 1;
  attr.uid = static_cast<std::uint32_t>(owner);
  attr.gid = static_cast<std::uint32_t>(group);
  attr.rdev = 0;
  attr.blksize = entry_block_size;
  attr.flags = 0;
  return attr;
}

}  // namespace libkiv::kiv_fs
