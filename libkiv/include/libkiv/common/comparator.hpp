// Orders an entry's name against a sought name, as bytes compared unsigned with a proper prefix
// first: the order in which the creator sorted every directory's children.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/entry_store.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace libkiv::common {

class EntryCompare;

class Comparator {
 public:
  Comparator(std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store,
             velmor::reader::directory_pack::builder::property::ArrayProperty name)
      : store_(std::move(store)), name_(std::move(name)) {}

  EntryCompare compare_with(std::span<const std::uint8_t> sought) const;

 private:
  friend class EntryCompare;
  std::shared_ptr<const velmor::reader::directory_pack::EntryStore> store_;
  velmor::reader::directory_pack::builder::property::ArrayProperty name_;
};

class EntryCompare final : public velmor::reader::directory_pack::range::CompareTrait {
 public:
  // Keeps its own copies (two shared handles and the name), so it outlives whatever it was made
  // from.
  EntryCompare(const Comparator& comparator, std::span<const std::uint8_t> sought)
      : comparator_(comparator), sought_(sought.begin(), sought.end()) {}

  // Less when the entry's name sorts before the sought one.
  std::strong_ordering compare_entry(velmor::bases::types::EntryIdx idx) override;

 private:
  Comparator comparator_;
  std::vector<std::uint8_t> sought_;
};

}  // namespace libkiv::common
