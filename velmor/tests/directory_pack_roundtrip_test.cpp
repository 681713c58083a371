// Directory packs made by the writer read back through the reader.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "test_support/archive_like_properties.hpp"
#include "test_support/pack_fixtures.hpp"
#include "test_support/velmor_names.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace {

namespace rdp = velmor::reader::directory_pack;
using namespace kiv_test::archive_like;
using namespace kiv_test::velmor_names;
using Buf = std::vector<std::uint8_t>;

Values common(const std::string& name, Value parent) {
  return common_values(name, std::move(parent), 1, 2, 0644, 1'600'000'000);
}

// `dirs` directories under the root, each holding one file: every directory has the same
// number of children, so nb_children becomes a default held in the layout. With more than 65,535
// entries first_child takes 3 bytes, which makes the dir variant as large as the file variant
// (content id 2 bytes, size 1): its 0-byte nb_children descriptor then follows the one that
// fills the variant. (No link variant: its target's value id would make it the largest.)
Buf write_tree(std::size_t dirs) {
  auto names = ValueStore::new_plain();
  auto store = std::make_unique<Store>(archive_schema(names, false));
  for (std::size_t i = 0; i < dirs; ++i) {
    auto dir_cell = std::make_shared<SyncCell>(0);
    auto file_cell = std::make_shared<SyncCell>(0);
    Values d = common("d" + std::to_string(100000 + i), u(0));
    d.emplace_back(P::FirstChild, word([file_cell] { return std::uint64_t{file_cell->load()}; }));
    d.emplace_back(P::NbChildren, u(1));
    store->add_entry(Entry::new_from_schema_idx(store->schema(), dir_cell, T::Dir, std::move(d)));
    Values f = common("file", word([dir_cell] { return std::uint64_t{dir_cell->load()} + 1; }));
    f.emplace_back(P::Content, velmor::common::value::Content{
                                   ContentAddress{PackId(1), ContentIdx(static_cast<std::uint32_t>(i))}});
    f.emplace_back(P::Size, u(i % 7));
    store->add_entry(Entry::new_from_schema_idx(store->schema(), file_cell, T::File, std::move(f)));
  }
  auto creator = archive_pack_creator(names, std::move(store), 2 * dirs, dirs);
  velmor::bases::write::private_::MemoryOutStream out;
  std::move(creator).finalize().write(out);
  return out.data();
}

TEST(ReaderWriterRoundTrip, DefaultAfterTheFillingPropertyOfTheLargestVariant) {
  constexpr std::size_t dirs = 33'000;
  const auto pack = rdp::DirectoryPack::open(reader_fixtures::memory_reader(write_tree(dirs)));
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
