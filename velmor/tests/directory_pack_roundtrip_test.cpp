// Directory packs made by the writer read back through the reader.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "test_support/archive_like_properties.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace {

namespace cdp = velmor::creator::directory_pack;
namespace rdp = velmor::reader::directory_pack;
namespace given = velmor::common::value;
using velmor::bases::types::ContentAddress;
using velmor::bases::types::ContentIdx;
using velmor::bases::types::EntryCount;
using velmor::bases::types::EntryIdx;
using velmor::bases::types::PackId;
using velmor::bases::types::SyncCell;
using velmor::bases::types::Word;
using Buf = std::vector<std::uint8_t>;

using kiv_test::archive_like::P;
using kiv_test::archive_like::T;
using Prop = cdp::schema::property::Property<P>;
using Store = cdp::entry_store::EntryStore<P, T>;
using Entry = cdp::BasicEntry<P, T>;
using Values = std::vector<std::pair<P, velmor::common::value::Value>>;

given::Value u(std::uint64_t v) { return given::Unsigned{v}; }
given::Value word(std::function<std::uint64_t()> f) { return given::UnsignedWord{Word<std::uint64_t>(std::move(f))}; }
given::Value text(const std::string& s) { return given::Array{Buf(s.begin(), s.end())}; }

Values common(const std::string& name, given::Value parent) {
  return {{P::Name, text(name)}, {P::Parent, std::move(parent)}, {P::Owner, u(1)},
          {P::Group, u(2)},      {P::Rights, u(0644)},           {P::Mtime, u(1'600'000'000)}};
}

// `dirs` directories under the root, each holding one file: every directory has the same
// number of children, so nb_children becomes a default held in the layout. With more than 65,535
// entries first_child takes 3 bytes, which makes the dir variant as large as the file variant
// (content id 2 bytes, size 1): its 0-byte nb_children descriptor then follows the one that
// fills the variant. (No link variant: its target's value id would make it the largest.)
Buf write_tree(std::size_t dirs) {
  auto names = cdp::value_store::ValueStore::new_plain();
  auto store = std::make_unique<Store>(
      cdp::schema::Schema<P, T>({Prop::array(P::Name, 1, cdp::schema::AutoSize{}, names), Prop::unsigned_int(P::Parent),
                                 Prop::unsigned_int(P::Owner), Prop::unsigned_int(P::Group),
                                 Prop::unsigned_int(P::Rights), Prop::unsigned_int(P::Mtime)},
                                {{T::File, {Prop::content_address(P::Content), Prop::unsigned_int(P::Size)}},
                                 {T::Dir, {Prop::unsigned_int(P::FirstChild), Prop::unsigned_int(P::NbChildren)}}},
                                std::vector<P>{P::Parent, P::Name}));
  for (std::size_t i = 0; i < dirs; ++i) {
    auto dir_cell = std::make_shared<SyncCell>(0);
    auto file_cell = std::make_shared<SyncCell>(0);
    Values d = common("d" + std::to_string(100000 + i), u(0));
    d.emplace_back(P::FirstChild, word([file_cell] { return std::uint64_t{file_cell->load()}; }));
    d.emplace_back(P::NbChildren, u(1));
    store->add_entry(Entry::new_from_schema_idx(store->schema(), dir_cell, T::Dir, std::move(d)));
    Values f = common("file", word([dir_cell] { return std::uint64_t{dir_cell->load()} + 1; }));
    f.emplace_back(P::Content, given::Content{ContentAddress{PackId(1), ContentIdx(static_cast<std::uint32_t>(i))}});
    f.emplace_back(P::Size, u(i % 7));
    store->add_entry(Entry::new_from_schema_idx(store->schema(), file_cell, T::File, std::move(f)));
  }
  cdp::DirectoryPackCreator creator(PackId(0), 0x0056494B, {});
  creator.add_value_store(names);
  const auto s = creator.add_entry_store(std::move(store));
  creator.create_index("kiv_entries", 0, 0, s, EntryCount(static_cast<std::uint32_t>(2 * dirs)),
                       Word<EntryIdx>(EntryIdx(0)));
  creator.create_index("kiv_root", 0, 0, s, EntryCount(static_cast<std::uint32_t>(dirs)), Word<EntryIdx>(EntryIdx(0)));
  velmor::bases::write::private_::MemoryOutStream out;
  std::move(creator).finalize().write(out);
  return out.data();
}

TEST(Reader2WriterRoundTrip, DefaultAfterTheFillingPropertyOfTheLargestVariant) {
  constexpr std::size_t dirs = 33'000;
  const auto pack =
      rdp::DirectoryPack::open(velmor::bases::parse::Reader(velmor::bases::io::make_buffer_source(write_tree(dirs))));
  const auto values = rdp::create_value_storage(pack);
  const auto entries = rdp::create_entry_storage(pack);
  const auto root = pack->get_index_from_name("kiv_root");
  const auto store = root.get_store(*entries);
  const auto& layout = store->get_layout();
  ASSERT_TRUE(layout.variant_part);
  const auto& dir_part = *layout.variant_part->variant(1);
  namespace prop = rdp::builder::property;
  const auto nb = prop::IntProperty::from(*dir_part.find("nb_children"), *values);
  EXPECT_EQ(nb.constant(), 1u);
  EXPECT_EQ(dir_part.find("nb_children")->offset, layout.entry_size);  // after the filling property
  const auto first = prop::IntProperty::from(*dir_part.find("first_child"), *values);
  const auto parent = prop::IntProperty::from(*layout.common.find("parent"), *values);
  const auto name = prop::ArrayProperty::from(*layout.common.find("name"), *values);
  const auto size = prop::IntProperty::from(*layout.variant_part->variant(0)->find("size"), *values);
  const auto content = prop::ContentProperty::from(*layout.variant_part->variant(0)->find("content"));

  EXPECT_EQ(store->entry_count().value, 2 * dirs);
  const auto range = rdp::range::Range::from(root);
  ASSERT_EQ(range.count().value, dirs);
  for (std::uint32_t i = range.begin.value; i < range.end.value; ++i) {
    const auto d = store->get_entry(EntryIdx(i));
    EXPECT_EQ(d.read_u8(layout.variant_part->variant_id_offset), 1);  // dir
    const auto name_bytes = name.create(d).to_vec();
    EXPECT_EQ(std::string(name_bytes.begin(), name_bytes.end()), "d" + std::to_string(100000 + i));
    const auto child = rdp::range::Range::checked(first.create(d), nb.create(d), store->entry_count());
    const auto f = store->get_entry(child.begin);
    EXPECT_EQ(f.read_u8(layout.variant_part->variant_id_offset), 0);  // file
    EXPECT_EQ(parent.create(f), i + 1u);
    EXPECT_EQ(size.create(f), i % 7u);
    EXPECT_EQ(content.create(f).content_id.value, i);
    EXPECT_EQ(content.create(f).pack_id.value, 1);
    EXPECT_EQ(name.create(f).partial_cmp(Buf{'f', 'i', 'l', 'e'}), std::strong_ordering::equal);
  }
}

}  // namespace
