// The schema of an entry store: the properties every entry has, the variants with their own
// properties, and the sort keys. While the store finalises, every value is shown to its property,
// which remembers the largest value and whether all were equal; the schema then becomes a layout.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/creator/directory_pack/layout.hpp"
#include "velmor/creator/directory_pack/value.hpp"
#include "velmor/creator/directory_pack/value_store.hpp"

namespace velmor::creator::directory_pack::schema {

using bases::types::ByteSize;

// The text form of a property or variant name: the string itself, or its `to_string`.
template <class T>
std::string text_of(const T& name) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(name));
  } else {
    using std::to_string;
    return std::string(to_string(name));
  }
}

struct FixedSize {
  ByteSize size = ByteSize::U1;
};
// The largest value seen so far.
struct AutoSize {
  std::uint64_t max = 0;
};
using PropertySize = std::variant<FixedSize, AutoSize>;

template <class T>
struct ValueCounter {
  enum class State : std::uint8_t { None, One, Many };
  State state = State::None;
  T value{};

  void add(T v) {
    if (state == State::None) {
      state = State::One;
      value = v;
    } else if (state == State::One && v != value) {
      state = State::Many;
    }
  }
  std::optional<T> one() const { return state == State::One ? std::optional<T>(value) : std::nullopt; }
  void merge(const ValueCounter& other) {
    if (other.state == State::None) return;
    if (other.state == State::Many) {
      state = State::Many;
      return;
    }
    add(other.value);
  }
};

// What a property has seen of its values; parts seen apart merge into one.
struct Seen {
  ValueCounter<std::uint64_t> counter;  // unsigned, signed (two's complement) or pack id values
  std::uint64_t max = 0;                // integer values, array lengths or content ids
  std::uint64_t pack_max = 0;           // pack ids
  std::int64_t signed_min = 0;
  std::int64_t signed_max = 0;
  bool any = false;

  void merge(const Seen& other);
};

namespace property {

enum class Kind : std::uint8_t { UnsignedInt, SignedInt, Array, IndirectArray, ContentAddress, Padding };

// A schema property without its name's type: what it has seen, and how it becomes a layout property.
struct PropertyCore {
  Kind kind = Kind::Padding;
  std::string name;
  // UnsignedInt, SignedInt: the value's; Array: the array lengths'; ContentAddress: the content ids'.
  PropertySize size = AutoSize{};
  PropertySize pack_id_size = AutoSize{};  // ContentAddress
  std::uint8_t fixed_array_len = 0;
  std::optional<value_store::StoreHandle> store;
  std::uint8_t padding = 0;
  Seen seen;

  // Records one entry's value. A value wider than a fixed size is a container error.
  void process(const value::Value& v) { observe(seen, v); }
  // The same into a Seen of the caller's, so that parts of the entries can be seen in parallel.
  void observe(Seen& into, const value::Value& v) const;
  layout::property::Property finalize() const;
};

template <class PN>
class Property {
 public:
  static Property unsigned_int(PN name, PropertySize size = AutoSize{}) {
    return Property(std::move(name), Kind::UnsignedInt, size);
  }
  static Property signed_int(PN name, PropertySize size = AutoSize{}) {
    return Property(std::move(name), Kind::SignedInt, size);
  }
  static Property array(PN name, std::uint8_t fixed_array_len, PropertySize max_array_size,
                        value_store::StoreHandle store) {
    Property p(std::move(name), Kind::Array, max_array_size);
    p.core_.fixed_array_len = fixed_array_len;
    p.core_.store = std::move(store);
    return p;
  }
  static Property indirect_array(PN name, value_store::StoreHandle store) {
    Property p(std::move(name), Kind::IndirectArray, AutoSize{});
    p.core_.store = std::move(store);
    return p;
  }
  static Property content_address(PN name, PropertySize pack_id_size = AutoSize{},
                                  PropertySize content_id_size = AutoSize{}) {
    Property p(std::move(name), Kind::ContentAddress, content_id_size);
    p.core_.pack_id_size = pack_id_size;
    return p;
  }
  // Reserved bytes; usable only in a variant that no entry has.
  static Property padding(std::uint8_t n) {
    Property p;
    p.core_.kind = Kind::Padding;
    p.core_.padding = n;
    return p;
  }

  const std::optional<PN>& name() const { return name_; }
  const PropertyCore& core() const { return core_; }
  PropertyCore&& take_core() && { return std::move(core_); }

 private:
  Property() = default;
  Property(PN name, Kind kind, PropertySize size) : name_(std::move(name)) {
    core_.kind = kind;
    core_.name = text_of(*name_);
    core_.size = size;
  }

  std::optional<PN> name_;
  PropertyCore core_;
};

}  // namespace property

namespace properties {
template <class PN>
using Properties = std::vector<property::Property<PN>>;
template <class PN>
using VariantProperties = Properties<PN>;
}  // namespace properties

// The schema without its name types. Checks its limits when made; finalize builds the layout.
struct SchemaCore {
  struct Part {
    // Slot i of an entry of this part holds the value of property `props[i]`, which is
    // `all[index[i]]`.
    std::vector<property::PropertyCore*> props;
    std::vector<int> index;
  };
  struct SortKey {
    std::string name;
    std::vector<int> slot;  // per part
  };

  std::vector<property::PropertyCore> common;
  std::vector<std::vector<property::PropertyCore>> variants;
  std::vector<std::string> variant_names;
  std::vector<SortKey> sort_keys;
  std::vector<Part> parts;                   // one per variant, or a single one without variants
  std::vector<property::PropertyCore*> all;  // every property that takes a value

  // Refuses with a container error a schema whose descriptors cannot hold it.
  SchemaCore(std::vector<property::PropertyCore> common_, std::vector<std::string> variant_names_,
             std::vector<std::vector<property::PropertyCore>> variants_,
             std::optional<std::vector<std::string>> sort_keys_);
  SchemaCore(const SchemaCore&) = delete;
  SchemaCore& operator=(const SchemaCore&) = delete;

  bool has_variants() const { return !variants.empty(); }
  // Builds the layout from what the properties have seen. An entry size or a descriptor count
  // the layout block cannot hold is a container error.
  layout::entry::EntryLayout finalize() const;
};

// An entry's part of the schema, shared by every entry of that part: the names of its slots.
template <class PN, class VN>
struct PartNames {
  std::vector<PN> names;
  std::optional<VN> variant;
  std::uint8_t part = 0;
};

template <class PN, class VN>
class Schema {
 public:
  Schema(properties::Properties<PN> common, std::vector<std::pair<VN, properties::VariantProperties<PN>>> variants,
         std::optional<std::vector<PN>> sort_keys)
      : core_(make_core(common, variants, sort_keys)) {
    const auto names_of = [](const properties::Properties<PN>& props, std::vector<PN>& out) {
      for (const auto& p : props) {
        if (p.name()) out.push_back(*p.name());
      }
    };
    if (variants.empty()) {
      auto part = std::make_shared<PartNames<PN, VN>>();
      names_of(common, part->names);
      parts_.push_back(std::move(part));
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
      auto part = std::make_shared<PartNames<PN, VN>>();
      names_of(common, part->names);
      names_of(variants[v].second, part->names);
      part->variant = variants[v].first;
      part->part = static_cast<std::uint8_t>(v);
      variant_names_.push_back(variants[v].first);
      parts_.push_back(std::move(part));
    }
    if (sort_keys) sort_keys_ = *sort_keys;
  }

  SchemaCore& core() const { return *core_; }
  const std::vector<VN>& variant_names() const { return variant_names_; }
  const std::vector<PN>& sort_keys() const { return sort_keys_; }
  // The part of entries of a variant (none without variants); an unknown or missing variant
  // name is an internal failure.
  const std::shared_ptr<const PartNames<PN, VN>>& part(const std::optional<VN>& variant) const {
    if (variant_names_.empty()) {
      if (variant) bases::internal_failure("A variant name was given to a schema without variants.");
      return parts_[0];
    }
    if (!variant) bases::internal_failure("An entry of a schema with variants has no variant name.");
    for (std::size_t i = 0; i < variant_names_.size(); ++i) {
      if (variant_names_[i] == *variant) return parts_[i];
    }
    bases::internal_failure("Entry variant name " + text_of(*variant) + " doesn't correspond to possible variants");
  }

 private:
  static std::shared_ptr<SchemaCore> make_core(
      const properties::Properties<PN>& common,
      const std::vector<std::pair<VN, properties::VariantProperties<PN>>>& variants,
      const std::optional<std::vector<PN>>& sort_keys) {
    const auto cores = [](const properties::Properties<PN>& props) {
      std::vector<property::PropertyCore> out;
      for (const auto& p : props) out.push_back(p.core());
      return out;
    };
    std::vector<std::string> variant_names;
    std::vector<std::vector<property::PropertyCore>> variant_cores;
    for (const auto& [name, props] : variants) {
      variant_names.push_back(text_of(name));
      variant_cores.push_back(cores(props));
    }
    std::optional<std::vector<std::string>> keys;
    if (sort_keys) {
      keys.emplace();
      for (const auto& k : *sort_keys) keys->push_back(text_of(k));
    }
    return std::make_shared<SchemaCore>(cores(common), std::move(variant_names), std::move(variant_cores),
                                        std::move(keys));
  }

  std::shared_ptr<SchemaCore> core_;
  std::vector<std::shared_ptr<const PartNames<PN, VN>>> parts_;
  std::vector<VN> variant_names_;
  std::vector<PN> sort_keys_;
};

}  // namespace velmor::creator::directory_pack::schema
