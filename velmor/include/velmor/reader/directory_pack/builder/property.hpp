// Readers of one property of an entry record, made once from the layout's description of it:
// integers (plain or deported into a value store), arrays and content addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "velmor/bases/parse/random_parser.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/layout.hpp"
#include "velmor/reader/directory_pack/raw_value.hpp"

namespace velmor::reader::directory_pack::builder::property {

using bases::parse::RandomParser;
using bases::types::ByteSize;
using bases::types::Offset;

// The value of one property read from the bytes of one record. Errors are thrown.
template <class Output>
class PropertyBuilderTrait {
 public:
  virtual ~PropertyBuilderTrait() = default;
  virtual Output create(const RandomParser& entry) const = 0;
};

class IntProperty final : public PropertyBuilderTrait<std::uint64_t> {
 public:
  // From an UnsignedInt or a DeportedUnsignedInt; any other kind is kind Other "Invalid key".
  static IntProperty from(const layout::property::Property& property, const ValueStorage& storage);
  static IntProperty new_plain(Offset offset, ByteSize size, std::optional<std::uint64_t> constant);
  // With a default key the value is fetched now and becomes the constant.
  static IntProperty new_from_deported(Offset offset, ByteSize size, std::variant<ByteSize, std::uint64_t> key,
                                       std::shared_ptr<const value_store::ValueStore> store);

  std::uint64_t create(const RandomParser& entry) const override;
  std::optional<std::uint64_t> constant() const { return constant_; }

 private:
  IntProperty() = default;

  Offset offset_ = 0;
  ByteSize size_ = ByteSize::U1;
  std::optional<std::uint64_t> constant_;
  std::optional<ByteSize> key_size_;
  std::shared_ptr<const value_store::ValueStore> store_;
};

class ArrayProperty final : public PropertyBuilderTrait<raw_value::Array> {
 public:
  // From an Array; any other kind is kind Other "Invalid key".
  static ArrayProperty from(const layout::property::Property& property, const ValueStorage& storage);

  raw_value::Array create(const RandomParser& entry) const override;

 private:
  ArrayProperty(Offset offset, raw_layout::Array array, std::shared_ptr<const value_store::ValueStore> store)
      : offset_(offset), array_(std::move(array)), store_(std::move(store)) {}

  Offset offset_;
  raw_layout::Array array_;
  // The store of array_.deported, when there is one.
  std::shared_ptr<const value_store::ValueStore> store_;
};

class ContentProperty final : public PropertyBuilderTrait<bases::types::ContentAddress> {
 public:
  // From a ContentAddress; any other kind is kind Other "Invalid key".
  static ContentProperty from(const layout::property::Property& property);

  bases::types::ContentAddress create(const RandomParser& entry) const override;

 private:
  ContentProperty(Offset offset, raw_layout::ContentAddress address) : offset_(offset), address_(address) {}

  Offset offset_;
  raw_layout::ContentAddress address_;
};

}  // namespace velmor::reader::directory_pack::builder::property
