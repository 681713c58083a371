// An archive-like directory pack built with velmor alone (without libkiv's schema), for tests and
// benchmarks: its property and variant names, its schema, the values its entries take, and the
// creator holding its "kiv_entries" and "kiv_root" indexes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "velmor/creator/directory_pack/directory_pack.hpp"

namespace kiv_test::archive_like {

// A, B and C mean nothing to an archive: they serve tests of one property on its own.
enum class P : std::uint8_t {
  Name,
  Parent,
  Owner,
  Group,
  Rights,
  Mtime,
  Content,
  Size,
  FirstChild,
  NbChildren,
  Target,
  A,
  B,
  C
};
inline std::string_view to_string(P p) {
  static constexpr std::array<const char*, 14> names = {
      "name", "parent",      "owner",       "group",  "rights", "mtime", "content",
      "size", "first_child", "nb_children", "target", "a",      "b",     "c"};
  return names[static_cast<std::size_t>(p)];
}

enum class T : std::uint8_t { File, Dir, Link };
inline std::string_view to_string(T t) {
  static constexpr std::array<const char*, 3> names = {"file", "dir", "link"};
  return names[static_cast<std::size_t>(t)];
}

// What an entry of the pack is made of.
using velmor::bases::types::SyncCell;
using velmor::bases::types::Word;
using velmor::common::value::Value;
using velmor::creator::directory_pack::value_store::StoreHandle;
using velmor::creator::directory_pack::value_store::ValueStore;

using Schema = velmor::creator::directory_pack::schema::Schema<P, T>;
using Prop = velmor::creator::directory_pack::schema::property::Property<P>;
using Entry = velmor::creator::directory_pack::BasicEntry<P, T>;
using Store = velmor::creator::directory_pack::entry_store::EntryStore<P, T>;
using Values = std::vector<std::pair<P, Value>>;

inline Value u(std::uint64_t v) { return velmor::common::value::Unsigned{v}; }
// A value known once the entries are sorted.
inline Value word(std::function<std::uint64_t()> f) {
  return velmor::common::value::UnsignedWord{Word<std::uint64_t>(std::move(f))};
}
inline Value text(std::string_view s) {
  return velmor::common::value::Array{velmor::bases::types::Bytes(s.begin(), s.end())};
}

// The values every entry has.
inline Values common_values(std::string_view name, Value parent, std::uint64_t owner = 0, std::uint64_t group = 0,
                            std::uint64_t rights = 0, std::uint64_t mtime = 0) {
  return {{P::Name, text(name)}, {P::Parent, std::move(parent)}, {P::Owner, u(owner)},
          {P::Group, u(group)},  {P::Rights, u(rights)},         {P::Mtime, u(mtime)}};
}

// Name, parent, owner, group, rights and mtime in common, sorted by parent then name; the file,
// dir and (unless left out) link variants. Names and targets are held in `names`.
inline Schema archive_schema(const StoreHandle& names, bool with_link = true) {
  namespace schema = velmor::creator::directory_pack::schema;
  schema::properties::Properties<P> common = {Prop::array(P::Name, 1, schema::AutoSize{}, names),
                                              Prop::unsigned_int(P::Parent),
                                              Prop::unsigned_int(P::Owner),
                                              Prop::unsigned_int(P::Group),
                                              Prop::unsigned_int(P::Rights),
                                              Prop::unsigned_int(P::Mtime)};
  std::vector<std::pair<T, schema::properties::Properties<P>>> variants = {
      {T::File, {Prop::content_address(P::Content), Prop::unsigned_int(P::Size)}},
      {T::Dir, {Prop::unsigned_int(P::FirstChild), Prop::unsigned_int(P::NbChildren)}}};
  if (with_link) variants.push_back({T::Link, {Prop::array(P::Target, 1, schema::AutoSize{}, names)}});
  return Schema(std::move(common), std::move(variants), std::vector<P>{P::Parent, P::Name});
}

// A creator of the pack holding `names` and `store`, with the index of all `entries` and the
// index of the `root_children` entries that start the store.
inline velmor::creator::directory_pack::DirectoryPackCreator archive_pack_creator(StoreHandle names,
                                                                                  std::unique_ptr<Store> store,
                                                                                  std::size_t entries,
                                                                                  std::size_t root_children) {
  velmor::creator::directory_pack::DirectoryPackCreator creator(velmor::bases::types::PackId(0), 0x0056494B, {});
  creator.add_value_store(std::move(names));
  const auto s = creator.add_entry_store(std::move(store));
  creator.create_index("kiv_entries", 0, 0, s, velmor::bases::types::EntryCount(static_cast<std::uint32_t>(entries)),
                       Word<velmor::bases::types::EntryIdx>(velmor::bases::types::EntryIdx(0)));
  creator.create_index("kiv_root", 0, 0, s, velmor::bases::types::EntryCount(static_cast<std::uint32_t>(root_children)),
                       Word<velmor::bases::types::EntryIdx>(velmor::bases::types::EntryIdx(0)));
  return creator;
}

}  // namespace kiv_test::archive_like
