// Small readers of one entry: each takes from the entry's record only what one request needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "libkiv/common/all_properties.hpp"
#include "libkiv/common/entry_type.hpp"
#include "libkiv/kiv_fs/attr.hpp"
#include "libkiv/kiv_fs/ino.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/reader/directory_pack/builder/builder.hpp"
#include "velmor/reader/directory_pack/entry_store.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace libkiv::kiv_fs {

using velmor::bases::types::ContentAddress;
using velmor::bases::types::EntryIdx;
using velmor::reader::directory_pack::builder::BuilderTrait;
using velmor::reader::directory_pack::range::Range;

// The record of an entry and the kind its variant byte names.
class EntryRecords {
 public:
  EntryRecords(std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store,
               velmor::bases::types::Offset variant_id_offset)
      : store_(std::move(store)), variant_id_offset_(variant_id_offset) {}

  velmor::bases::io::ByteSlice record(EntryIdx idx) const { return store_->get_entry(idx); }
  // A variant byte other than 0, 1 and 2 is kind Other "Invalid variant id".
  EntryType kind(const velmor::bases::parse::RandomParser& record) const;
  velmor::bases::types::EntryCount entry_count() const { return store_->entry_count(); }

 private:
  std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store_;
  velmor::bases::types::Offset variant_id_offset_;
};

struct LightFile {
  EntryType kind;
  // Set for a file only.
  std::optional<ContentAddress> content;
};

struct LightDir {
  EntryType kind;
  // Set for a directory only.
  std::optional<Range> children;
};

struct LightCommonPath {
  std::vector<std::uint8_t> name;
  EntryType kind;
};

class LightFileBuilder final : public BuilderTrait<LightFile> {
 public:
  explicit LightFileBuilder(const common::properties::AllProperties& properties);
  LightFile create_entry(EntryIdx idx) const override;

 private:
  EntryRecords records_;
  velmor::reader::directory_pack::builder::property::ContentProperty content_;
};

class LightDirBuilder final : public BuilderTrait<LightDir> {
 public:
  explicit LightDirBuilder(const common::properties::AllProperties& properties);
  // Children lying past the store's entries are a format error.
  LightDir create_entry(EntryIdx idx) const override;

 private:
  EntryRecords records_;
  velmor::reader::directory_pack::builder::property::IntProperty first_child_;
  velmor::reader::directory_pack::builder::property::IntProperty nb_children_;
};

// The target of a link; nothing for a file or a directory.
class LightLinkBuilder final : public BuilderTrait<std::optional<std::vector<std::uint8_t>>> {
 public:
  explicit LightLinkBuilder(const common::properties::AllProperties& properties);
  std::optional<std::vector<std::uint8_t>> create_entry(EntryIdx idx) const override;

 private:
  EntryRecords records_;
  velmor::reader::directory_pack::builder::property::ArrayProperty target_;
};

class LightCommonPathBuilder final : public BuilderTrait<LightCommonPath> {
 public:
  explicit LightCommonPathBuilder(const common::properties::AllProperties& properties);
  LightCommonPath create_entry(EntryIdx idx) const override;

 private:
  EntryRecords records_;
  velmor::reader::directory_pack::builder::property::ArrayProperty name_;
};

// The parent's entry index; nothing for an entry of the root directory.
class LightCommonParentBuilder final : public BuilderTrait<std::optional<EntryIdx>> {
 public:
  explicit LightCommonParentBuilder(const common::properties::AllProperties& properties);
  std::optional<EntryIdx> create_entry(EntryIdx idx) const override;

 private:
  std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store_;
  velmor::reader::directory_pack::builder::property::IntProperty parent_;
};

class AttrBuilder final : public BuilderTrait<Attr> {
 public:
  explicit AttrBuilder(const common::properties::AllProperties& properties);
  Attr create_entry(EntryIdx idx) const override;

 private:
  EntryRecords records_;
  velmor::reader::directory_pack::builder::property::IntProperty size_;
  velmor::reader::directory_pack::builder::property::IntProperty nb_children_;
  velmor::reader::directory_pack::builder::property::ArrayProperty target_;
  velmor::reader::directory_pack::builder::property::IntProperty rights_;
  velmor::reader::directory_pack::builder::property::IntProperty mtime_;
  velmor::reader::directory_pack::builder::property::IntProperty owner_;
  velmor::reader::directory_pack::builder::property::IntProperty group_;
};

}  // namespace libkiv::kiv_fs
