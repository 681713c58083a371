// Opening a kiv archive built by hand: its properties, the name order, the walk, and archives
// whose schema cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support/kiv_walk.hpp"
#include "test_support/container_fixtures.hpp"
#include "test_support/temp_dir.hpp"
#include "libkiv/kiv/kiv.hpp"

namespace {

using namespace container_fixtures;
using libkiv::kiv::Kiv;
using reader_fixtures::error_of;
using velmor::bases::types::EntryIdx;
namespace fs = std::filesystem;

// Takes a finished DirPack instead of entries, so that tests can also alter the property
// descriptors or leave out the root index. The content pack stays the same throughout.
struct Archive {
  kiv_test::TempDir dir;
  fs::path path;
  explicit Archive(const DirPack& dir_pack) {
    // Blob positions are what the file entries refer to, so the empty blob has to stay between the
    // other two.
    const Buf content = reader_fixtures::build_content_pack(
                            {{velmor::common::CompressionType::Zstd, {bytes("hello"), {}, bytes("abc")}}})
                            .bytes;
    const Buf dir_bytes = dir_pack.build();
    const Buf manifest =
        manifest_pack({listed(dir_bytes, 0, PackKind::Directory), listed(content, 1, PackKind::Content)});
    const Buf file = container({content, dir_bytes, manifest});
    path = dir.write("a.kiv", file);
  }
};

TEST(KivOpen, WalksTheTreeWithItsProperties) {
  const Archive archive(kiv_dir_pack());
  const Kiv kiv = Kiv::open(archive.path);
  // The root index covers entries 0 to 2: "a", "hello" and "lnk". The children of "a" follow as
  // entries 3 and 4.
  EXPECT_EQ(kiv.root_index().entry_count.value, 3u);
  const auto entries = kiv_walk::walk(kiv);
  std::vector<std::string> paths;
  for (const auto& e : entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/x", "a/\xE9t\xE9", "hello", "lnk"}));
  // The walk goes depth first, with a directory's children right after it, so positions here are
  // not entry indexes: "hello" is entry 1 in the pack but fourth in the walk.
  const auto& hello = entries[3];
  EXPECT_EQ(hello.type, kiv_walk::EntryType::File);
  EXPECT_EQ(hello.owner, 1000u);  // a default held in the layout
  EXPECT_EQ(hello.group, 1000u);
  EXPECT_EQ(hello.rights, 0755u);
  EXPECT_EQ(hello.mtime, 1'700'000'000u);
  EXPECT_EQ(hello.size, 5u);
  EXPECT_EQ(kiv_walk::read_content(kiv, *hello.content), "hello");
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries[2].content), "abc");
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries[1].content), "");
  EXPECT_EQ(entries[4].type, kiv_walk::EntryType::Link);
  EXPECT_EQ(entries[4].target, "hello");
  EXPECT_EQ(entries[0].type, kiv_walk::EntryType::Dir);
  EXPECT_EQ(entries[0].nb_children, 2u);
}

TEST(KivOpen, NamesCompareAndAreFoundInTheCreatorsOrder) {
  const Archive archive(kiv_dir_pack());
  const Kiv kiv = Kiv::open(archive.path);
  const auto comparator = kiv.comparator();
  // The result tells how the stored name, "hello", stands to the sought one, not the reverse.
  // Against "hellp" it is less; against its own prefix "hell" it is greater, because a longer name
  // sorts after its prefix.
  const std::vector<std::pair<std::string, std::strong_ordering>> cases = {
      {"hellp", std::strong_ordering::less},   {"hello", std::strong_ordering::equal},
      {"hell", std::strong_ordering::greater}, {"i", std::strong_ordering::less},
      {"", std::strong_ordering::greater},     {"hello\xE9", std::strong_ordering::less},
  };
  for (const auto& [sought, order] : cases) {
    auto compare = comparator.compare_with(bytes(sought));
    EXPECT_EQ(compare.compare_entry(EntryIdx(1)), order) << sought;
  }
  // The position found counts from the start of the range, not of the pack.
  const auto find = [&](velmor::reader::directory_pack::range::Range r, const std::string& name) {
    const Buf sought = bytes(name);
    auto compare = comparator.compare_with(sought);
    return r.find(compare);
  };
  const auto root = velmor::reader::directory_pack::range::Range::from(kiv.root_index());
  EXPECT_EQ(find(root, "a"), 0u);
  EXPECT_EQ(find(root, "lnk"), 2u);
  EXPECT_EQ(find(root, "b"), std::nullopt);
  EXPECT_EQ(find(root, "x"), std::nullopt);  // a child of "a", not of the root
  // Entries 3 and 4, the children of "a", with the end excluded. The accented name is entry 4 and
  // so is found at position 1.
  const velmor::reader::directory_pack::range::Range children{EntryIdx(3), EntryIdx(5)};
  EXPECT_EQ(find(children, "\xE9t\xE9"), 1u);  // 0xE9 sorts after 'x'
  EXPECT_EQ(find(children, "z"), std::nullopt);
}

TEST(KivOpen, RefusesUnreadableSchemas) {
  {
    // The entries are all there, but without the index nothing says where the root's entries are.
    const Archive archive(kiv_dir_pack(kiv_descriptors(), false));
    const auto e = error_of([&] { Kiv::open(archive.path); });
    EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::Other>(e.kind()));
    EXPECT_EQ(text(e), "Cannot find index kiv_root");
  }
  {
    auto d = kiv_descriptors();
    // With the name and size unchanged, the type alone is wrong, and opening must notice it.
    d[0] = desc({0x22}, "name");  // an integer of the same size
    const Archive archive(kiv_dir_pack(d));
    EXPECT_EQ(text(error_of([&] { Kiv::open(archive.path); })), "Invalid key");
  }
  {
    auto d = kiv_descriptors();
    // An entry stores its kind as a variant number, so the variants must stand in the expected
    // order; accepting swapped names would read files as directories.
    d[6] = variant("dir");  // the file and dir variants swapped by name
    d[9] = variant("file");
    const Archive archive(kiv_dir_pack(d));
    EXPECT_EQ(text(error_of([&] { Kiv::open(archive.path); })),
              "Not a kiv archive: variant \"file\" is not at index 0");
  }
  {
    auto d = kiv_descriptors();
    // Properties are found by name, so a renamed one counts as missing even though its data is
    // still there.
    d[14] = desc({0x51, 0x21, 0x00}, "targets");
    const Archive archive(kiv_dir_pack(d));
    EXPECT_EQ(text(error_of([&] { Kiv::open(archive.path); })), "Not a kiv archive: no property \"target\" in link");
  }
}

TEST(KivOpen, DamagedTreesEndWithErrors) {
  auto past = kiv_entries();
  // The count stays at two, so the range ends at 6. Opening succeeds, as it happens outside
  // error_of, and the error appears once the walk reaches "a".
  past[0].a = 4;  // "a" claims children 4 and 5 of 5 entries
  const Archive archive(kiv_dir_pack(kiv_descriptors(), true, past));
  const Kiv kiv = Kiv::open(archive.path);
  EXPECT_EQ(text(error_of([&] { kiv_walk::walk(kiv); })), "Range of 2 entries from 4 runs past the entries (5)");

  auto bad_type = kiv_entries();
  // Files, directories and links take variants 0 to 2, so 3 is the first number with no kind
  // behind it.
  bad_type[1].type = 3;
  const Archive archive2(kiv_dir_pack(kiv_descriptors(), true, bad_type));
  EXPECT_EQ(text(error_of([&] { kiv_walk::walk(Kiv::open(archive2.path)); })), "Invalid variant id");
}

}  // namespace
