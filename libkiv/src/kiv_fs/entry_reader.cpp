#include "libkiv/kiv_fs/builders.hpp"

#include <limits>

#include "velmor/bases/types/error.hpp"

namespace libkiv::kiv_fs {
namespace {

using velmor::Error;

std::uint64_t directory_size(std::uint64_t nb_children) {
  constexpr std::uint64_t per_child = 10;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  if (nb_children >= (most - per_child) / per_child) return most;
  return nb_children * per_child + per_child;
}

}  // namespace

EntryType EntryRecords::kind(const velmor::bases::parse::RandomParser& record) const {
  return common::entry_type::read(record, variant_id_offset_);
}

LightFileBuilder::LightFileBuilder(const common::properties::AllProperties& properties)
    : records_(properties.store, properties.variant_id_offset), content_(properties.file_content) {}

LightFile LightFileBuilder::create_entry(EntryIdx idx) const {
  const auto record = records_.record(idx);
  const EntryType kind = records_.kind(record);
  if (kind != EntryType::File) return LightFile{kind, std::nullopt};
  return LightFile{kind, content_.create(record)};
}

LightDirBuilder::LightDirBuilder(const common::properties::AllProperties& properties)
    : records_(properties.store, properties.variant_id_offset),
      first_child_(properties.dir_first_child),
      nb_children_(properties.dir_nb_children) {}

LightDir LightDirBuilder::create_entry(EntryIdx idx) const {
  const auto record = records_.record(idx);
  const EntryType kind = records_.kind(record);
  if (kind != EntryType::Dir) return LightDir{kind, std::nullopt};
  const std::uint64_t first_child = first_child_.create(record);
  const std::uint64_t nb_children = nb_children_.create(record);
  // Children must be entries of this store: a damaged count would send the search past them.
  return LightDir{kind, Range::checked(first_child, nb_children, records_.entry_count())};
}

LightLinkBuilder::LightLinkBuilder(const common::properties::AllProperties& properties)
    : records_(properties.store, properties.variant_id_offset), target_(properties.link_target) {}

std::optional<std::vector<std::uint8_t>> LightLinkBuilder::create_entry(EntryIdx idx) const {
  const auto record = records_.record(idx);
  if (records_.kind(record) != EntryType::Link) return std::nullopt;
  return target_.create(record).to_vec();
}

LightCommonPathBuilder::LightCommonPathBuilder(const common::properties::AllProperties& properties)
    : records_(properties.store, properties.variant_id_offset), name_(properties.name) {}

LightCommonPath LightCommonPathBuilder::create_entry(EntryIdx idx) const {
  const auto record = records_.record(idx);
  auto name = name_.create(record).to_vec();
  return LightCommonPath{std::move(name), records_.kind(record)};
}

LightCommonParentBuilder::LightCommonParentBuilder(const common::properties::AllProperties& properties)
    : store_(properties.store), parent_(properties.parent) {}

std::optional<EntryIdx> LightCommonParentBuilder::create_entry(EntryIdx idx) const {
  const std::uint64_t parent = parent_.create(store_->get_entry(idx));
  if (parent == 0) return std::nullopt;
  return EntryIdx(static_cast<std::uint32_t>(parent - 1));
}

AttrBuilder::AttrBuilder(const common::properties::AllProperties& properties)
    : records_(properties.store, properties.variant_id_offset),
      size_(properties.file_size),
      nb_children_(properties.dir_nb_children),
      target_(properties.link_target),
      rights_(properties.rights),
      mtime_(properties.mtime),
      owner_(properties.owner),
      group_(properties.group) {}

Attr AttrBuilder::create_entry(EntryIdx idx) const {
  const auto record = records_.record(idx);
  Attr attr;
  attr.kind = records_.kind(record);
  switch (attr.kind) {
    case EntryType::File:
      attr.size = size_.create(record);
      break;
    case EntryType::Dir:
      attr.size = directory_size(nb_children_.create(record));
      break;
    case EntryType::Link: {
      const auto target = target_.create(record);
      attr.size = target.size() ? *target.size() : target.to_vec().size();
      break;
    }
  }
  const std::uint64_t rights = rights_.create(record);
  const std::uint64_t mtime = mtime_.create(record);
  const std::uint64_t owner = owner_.create(record);
  const std::uint64_t group = group_.create(record);
  attr.ino = std::uint64_t{idx.value} + Ino::entry_base;
  attr.blocks = attr.kind == EntryType::Dir ? 0 : blocks_of(attr.size);
  attr.mtime = time_of(mtime);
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
