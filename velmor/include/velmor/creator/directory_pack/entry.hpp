// One entry of an entry store: its stored values, its shared index cell and its variant.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/value.hpp"
#include "velmor/creator/directory_pack/schema.hpp"
#include "velmor/creator/directory_pack/value.hpp"

namespace velmor::creator::directory_pack {

using bases::types::EntryIdx;
using bases::types::SyncCell;
using bases::types::SyncType;

// What the entry store works on, whatever the name types: value i is the value of slot i of the
// entry's part of the schema.
struct CoreEntry {
  std::unique_ptr<value::Value[]> values;
  std::shared_ptr<SyncCell> idx;
  std::uint8_t part = 0;
};

// Turns a given value into what the entry stores; array bytes beyond the inline ones go to the
// property's value store. An array longer than 16,777,215 bytes is refused with a container error.
value::Value transform_value(schema::property::PropertyCore& property, common::value::Value&& given);

template <class PN, class VN>
class BasicEntry : public CoreEntry {
 public:
  // `values` is any range of (name, value) pairs, a map for instance; values for names the
  // entry's part does not have are dropped.
  template <class Values>
  static BasicEntry new_from_schema_idx(const schema::Schema<PN, VN>& schema, std::shared_ptr<SyncCell> idx,
                                        std::optional<VN> variant_name, Values&& values) {
    BasicEntry entry;
    entry.names_ = schema.part(variant_name);
    entry.part = entry.names_->part;
    entry.idx = std::move(idx);
    const auto& props = schema.core().parts[entry.part].props;
    entry.values = std::make_unique<value::Value[]>(props.size());
    for (std::size_t slot = 0; slot < props.size(); ++slot) {
      const PN& name = entry.names_->names[slot];
      common::value::Value* given = nullptr;
      for (auto& pair : values) {
        if (pair.first == name) {
          given = &pair.second;
          break;
        }
      }
      if (!given) {
        bases::internal_failure("Cannot find entry \"" + schema::text_of(name) + "\"");
      }
      entry.values[slot] = transform_value(*props[slot], std::move(*given));
    }
    return entry;
  }

  const std::optional<VN>& variant_name() const { return names_->variant; }
  const value::Value& value(const PN& name) const {
    for (std::size_t i = 0; i < names_->names.size(); ++i) {
      if (names_->names[i] == name) return values[i];
    }
    bases::internal_failure(schema::text_of(name) + " should be in entry");
  }
  std::size_t value_count() const { return names_->names.size(); }
  void set_idx(EntryIdx i) { SyncType<EntryIdx>::set(*idx, i); }
  const std::shared_ptr<SyncCell>& get_idx() const { return idx; }

  // The first sort key whose values are ordered decides; unordered or all equal gives greater.
  std::strong_ordering compare(const std::vector<PN>& sort_keys, const BasicEntry& other) const {
    for (const auto& key : sort_keys) {
      const auto c = value::partial_cmp(value(key), other.value(key));
      if (c == std::partial_ordering::less) return std::strong_ordering::less;
      if (c == std::partial_ordering::greater) return std::strong_ordering::greater;
      if (c == std::partial_ordering::unordered) return std::strong_ordering::greater;
    }
    return std::strong_ordering::greater;
  }

 private:
  BasicEntry() = default;
  std::shared_ptr<const schema::PartNames<PN, VN>> names_;
};

}  // namespace velmor::creator::directory_pack
