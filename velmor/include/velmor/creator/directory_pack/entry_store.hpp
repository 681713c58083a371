// An entry store: entries collected in memory, sorted by the schema's keys until the order is
// stable, then written as fixed-size records (one CRC after them all) and a tail with the layout.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/entry_store_tail.hpp"
#include "velmor/creator/directory_pack/entry.hpp"
#include "velmor/creator/directory_pack/layout.hpp"
#include "velmor/creator/directory_pack/schema.hpp"
#include "velmor/creator/writable_tell.hpp"

namespace velmor::creator::directory_pack::entry_store {

// Written plain, with flags 0.
namespace tail = common::entry_store_tail;
using common::entry_store_tail::StoreKind;

inline constexpr std::size_t default_capacity = 1024;
inline constexpr std::uint64_t max_entries = 0xFFFFFFFF;

// What the directory pack finalises: the store turns itself into what it writes.
class EntryStoreTrait {
 public:
  virtual ~EntryStoreTrait() = default;
  // Consumes the store's entries; the value stores must be finalised already.
  virtual std::unique_ptr<private_::WritableTell> finalize() = 0;
};

// Numbers the entries, resolves their value ids, sorts them by the schema's keys until the order
// is stable (a container error "Cannot sort entry store" when it never settles or two entries
// are equal on every key) and shows every value to the schema. The entries are returned as
// given; each one's index cell holds its final position.
std::vector<CoreEntry*> finalize_entries(std::vector<CoreEntry*> entries, schema::SchemaCore& schema);

// The records, each at its entry's final position, then one CRC over them all.
void write_records(const std::vector<CoreEntry*>& entries, const layout::entry::EntryLayout& layout,
                   bases::write::private_::OutStream& stream);
void serialize_store_tail(std::size_t entry_count, const layout::entry::EntryLayout& layout,
                          bases::write::private_::Serializer& ser);

template <class PN, class VN>
class FinalEntryStore final : public private_::WritableTell {
 public:
  FinalEntryStore(std::deque<BasicEntry<PN, VN>> entries, std::vector<CoreEntry*> numbered,
                  layout::entry::Entry<PN, VN> layout)
      : entries_(std::move(entries)), numbered_(std::move(numbered)), layout_(std::move(layout)) {}

  const layout::entry::Entry<PN, VN>& layout() const { return layout_; }
  void write_data(bases::write::private_::OutStream& stream) override {
    write_records(numbered_, layout_.layout, stream);
  }
  void serialize_tail(bases::write::private_::Serializer& ser) override {
    serialize_store_tail(numbered_.size(), layout_.layout, ser);
  }

 private:
  std::deque<BasicEntry<PN, VN>> entries_;
  // The entries in the order they were added; each one's index cell holds its final position.
  std::vector<CoreEntry*> numbered_;
  layout::entry::Entry<PN, VN> layout_;
};

template <class PN, class VN>
class EntryStore final : public EntryStoreTrait {
 public:
  explicit EntryStore(schema::Schema<PN, VN> schema) : schema_(std::move(schema)) {}

  const schema::Schema<PN, VN>& schema() const { return schema_; }
  std::size_t len() const { return entries_.size(); }

  // Appends the entry, numbers it by its position and returns its index cell.
  std::shared_ptr<SyncCell> add_entry(BasicEntry<PN, VN> entry) {
    if (entries_.size() >= max_entries) {
      throw Error::other_static("An entry store cannot hold more than 4294967295 entries");
    }
    entry.set_idx(EntryIdx(static_cast<std::uint32_t>(entries_.size())));
    auto cell = entry.get_idx();
    entries_.push_back(std::move(entry));
    return cell;
  }

  std::unique_ptr<private_::WritableTell> finalize() override {
    std::vector<CoreEntry*> entries;
    entries.reserve(entries_.size());
    for (auto& e : entries_) entries.push_back(&e);
    auto numbered = finalize_entries(std::move(entries), schema_.core());
    layout::entry::Entry<PN, VN> layout;
    layout.variant_names = schema_.variant_names();
    layout.layout = schema_.core().finalize();
    return std::make_unique<FinalEntryStore<PN, VN>>(std::move(entries_), std::move(numbered), std::move(layout));
  }

 private:
  schema::Schema<PN, VN> schema_;
  // A deque, so entries never move while they are added and the final order can point at them.
  std::deque<BasicEntry<PN, VN>> entries_;
};

}  // namespace velmor::creator::directory_pack::entry_store
