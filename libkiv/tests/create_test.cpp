// Creating archives: the tree's rules, the values it computes, and the files of each concat mode,
// read back through the archive reader.
#include <gtest/gtest.h>

#include "../../tests/support/temp_dir.hpp"

#include <filesystem>
#include <map>

#include "../../tests/e2e/kiv_walk.hpp"
#include "libkiv/create/creator.hpp"
#include "libkiv/kiv/kiv.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/creator/input_reader.hpp"
#include "velmor/reader/container.hpp"

namespace {

namespace fs = std::filesystem;
using libkiv::create::DirKind;
using libkiv::create::EntryDef;
using libkiv::create::FileKind;
using libkiv::create::LinkKind;
using libkiv::create::creator::SimpleCreator;
using velmor::creator::basic_creator::ConcatMode;

using kiv_test::TempDir;

std::unique_ptr<SimpleCreator> new_creator(const fs::path& out, ConcatMode mode = ConcatMode::OneFile) {
  return SimpleCreator::create(out.string(), mode, std::make_shared<velmor::creator::content_pack::Progress>(),
                               std::make_shared<velmor::creator::content_pack::CacheProgress>(),
                               velmor::creator::Compression::zstd());
}

EntryDef file(SimpleCreator& creator, std::string path, std::string data, std::uint64_t mtime = 7) {
  const auto address = creator.content_adder().add_content(
      std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes(data.begin(), data.end())),
      velmor::creator::ContentHint::Detect);
  return EntryDef{std::move(path), FileKind{data.size(), address}, 1, 2, 0100644, mtime};
}
EntryDef dir(std::string path, std::uint64_t owner = 5, std::uint64_t mtime = 9) {
  return EntryDef{std::move(path), DirKind{}, owner, owner, 040700, mtime};
}
EntryDef link(std::string path, std::string target) {
  return EntryDef{std::move(path), LinkKind{std::move(target)}, 3, 4, 0120777, 11};
}

std::map<std::string, kiv_walk::WalkedEntry> walk_by_path(const fs::path& archive) {
  const auto kiv = libkiv::kiv::Kiv::open(archive);
  std::map<std::string, kiv_walk::WalkedEntry> out;
  for (auto& e : kiv_walk::walk(kiv)) out.emplace(e.path, e);
  return out;
}

std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const velmor::Error& e) {
    return e.display();
  }
  return "no error";
}

TEST(Create, ImplicitParentsAndTheValuesTheTreeComputes) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  auto creator = new_creator(out);
  creator->add_entry(file(*creator, "a/b/c", "content of c"));
  creator->add_entry(dir("a", 0, 123));  // met again: keeps its implicit values
  creator->add_entry(dir("d"));
  creator->add_entry(file(*creator, "d/z", "z"));
  creator->add_entry(file(*creator, "d/a", "z"));  // same bytes: same content address
  creator->add_entry(dir("empty"));
  creator->add_entry(link("lnk", "d/z"));
  SimpleCreator::finalize(std::move(creator), out.string());

  const auto entries = walk_by_path(out);
  std::vector<std::string> paths;
  for (const auto& [path, e] : entries) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/b", "a/b/c", "d", "d/a", "d/z", "empty", "lnk"}));

  for (const char* implicit : {"a", "a/b"}) {
    const auto& e = entries.at(implicit);
    EXPECT_EQ(e.type, kiv_walk::EntryType::Dir);
    EXPECT_EQ(e.owner, 1000u);
    EXPECT_EQ(e.group, 1000u);
    EXPECT_EQ(e.rights, 0755u);
    EXPECT_EQ(e.mtime, 0u);
  }
  EXPECT_EQ(entries.at("d").owner, 5u);
  EXPECT_EQ(entries.at("d").rights, 040700u);
  EXPECT_EQ(entries.at("d").nb_children, 2u);
  EXPECT_EQ(entries.at("empty").nb_children, 0u);
  EXPECT_EQ(entries.at("a/b/c").size, 12u);
  EXPECT_EQ(entries.at("d/a").content, entries.at("d/z").content);
  EXPECT_EQ(entries.at("lnk").target, "d/z");
  // Root children come first, in name order; a directory's children right after each other.
  EXPECT_EQ(entries.at("a").index, 0u);
  EXPECT_EQ(entries.at("d").index, 1u);
  EXPECT_EQ(entries.at("empty").index, 2u);
  EXPECT_EQ(entries.at("lnk").index, 3u);
  EXPECT_EQ(entries.at("d/z").index, entries.at("d/a").index + 1);

  const auto kiv = libkiv::kiv::Kiv::open(out);
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("a/b/c").content), "content of c");
  EXPECT_EQ(kiv.root_index().entry_count.value, 4u);
}

TEST(Create, TheTreeRefusesClashes) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  auto creator = new_creator(out);
  creator->add_entry(file(*creator, "f", "x"));
  creator->add_entry(link("l", "f"));
  creator->add_entry(dir("d"));
  const std::pair<EntryDef, std::string> cases[] = {
      {file(*creator, "f", "y"), "Unknown error : Cannot add a file when one already exists"},
      {file(*creator, "d", "y"), "Unknown error : Cannot add a file when one already exists"},
      {link("f", "x"), "Unknown error : Cannot add a link when one already exists"},
      {dir("f"), "Unknown error : Cannot add a dir when file or link already exists"},
      {dir("l"), "Unknown error : Cannot add a dir when file or link already exists"},
      {file(*creator, "f/x", "y"), "Unknown error : Cannot add a entry to something which is not a directory"},
      {file(*creator, "l/x/y", "y"), "Unknown error : Cannot add a entry to something which is not a directory"},
  };
  for (const auto& [entry, text] : cases) {
    EXPECT_EQ(error_text([&] { creator->add_entry(entry); }), text) << entry.path;
  }
  creator->add_entry(dir("d"));  // a directory twice is one entry
  SimpleCreator::finalize(std::move(creator), out.string());
  EXPECT_EQ(walk_by_path(out).size(), 3u);
}

TEST(Create, NamesSortAsUnsignedBytesWithPrefixesFirst) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  auto creator = new_creator(out);
  for (const char* name : {"\xC3\xA9", "b", "a0", "z", "ab", "a", "Z"}) creator->add_entry(file(*creator, name, name));
  SimpleCreator::finalize(std::move(creator), out.string());
  std::vector<std::string> order;
  for (const auto& e : kiv_walk::walk(libkiv::kiv::Kiv::open(out))) order.push_back(e.path);
  EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "a0", "ab", "b", "z", "\xC3\xA9"}));
}

struct ModeCase {
  ConcatMode mode;
  std::vector<std::string> files;
  std::vector<std::string> locations;  // directory pack, content pack
};

TEST(Create, ConcatModesWriteTheirFilesAndLocations) {
  const ModeCase cases[] = {
      {ConcatMode::OneFile, {"a.kiv"}, {"", ""}},
      {ConcatMode::TwoFiles, {"a.kiv", "a.kivvmrc"}, {"", "a.kivvmrc"}},
      {ConcatMode::MultipleFiles, {"a.kiv", "a.kiv.vmrd", "a.kivvmrc"}, {"a.kiv.vmrd", "a.kivvmrc"}},
  };
  for (const auto& c : cases) {
    TempDir dir_;
    const fs::path out = dir_.path / "a.kiv";
    auto creator = new_creator(out, c.mode);
    // A few hundred entries over a few directories.
    for (int i = 0; i < 300; ++i) {
      creator->add_entry(file(*creator, "d" + std::to_string(i % 7) + "/f" + std::to_string(i), "data " + std::to_string(i % 50)));
    }
    SimpleCreator::finalize(std::move(creator), out.string());
    EXPECT_EQ(dir_.names(), c.files);

    // The archive opens from another place: locations are file names beside the archive.
    const fs::path moved = dir_.path / "moved";
    fs::create_directory(moved);
    for (const auto& name : c.files) fs::rename(dir_.path / name, moved / name);
    const auto container = velmor::reader::velmor::Container::open(moved / "a.kiv");
    const auto& manifest = container->manifest();
    ASSERT_TRUE(manifest.directory_pack_info().has_value());
    const auto& directory = *manifest.directory_pack_info();
    ASSERT_EQ(manifest.pack_infos().size(), 1u);
    const auto& content = manifest.pack_infos()[0];
    EXPECT_EQ(directory.pack_kind, velmor::common::PackKind::Directory);
    EXPECT_EQ(directory.pack_id.value, 0);
    EXPECT_EQ(content.pack_kind, velmor::common::PackKind::Content);
    EXPECT_EQ(content.pack_id.value, 1);
    EXPECT_EQ((std::vector<std::string>{directory.pack_location, content.pack_location}), c.locations);

    const auto entries = walk_by_path(moved / "a.kiv");
    ASSERT_EQ(entries.size(), 307u);
    const auto kiv = libkiv::kiv::Kiv::open(moved / "a.kiv");
    EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("d3/f10").content), "data 10");
  }
}

TEST(Create, AnAbandonedCreationLeavesNoFile) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  for (ConcatMode mode : {ConcatMode::OneFile, ConcatMode::TwoFiles, ConcatMode::MultipleFiles}) {
    auto creator = new_creator(out, mode);
    creator->add_entry(file(*creator, "f", std::string(100000, 'x')));
    EXPECT_THROW(creator->add_entry(file(*creator, "f", "again")), velmor::Error);
    creator.reset();
    EXPECT_TRUE(dir_.names().empty());
  }
}

TEST(Create, RefusesANameTheManifestCannotRecord) {
  TempDir dir_;
  const fs::path out = dir_.path / (std::string(210, 'n') + ".kiv");
  EXPECT_THROW(new_creator(out, ConcatMode::TwoFiles), velmor::Error);
  EXPECT_THROW(new_creator(dir_.path / "no-such-dir" / "a.kiv"), velmor::Error);
  EXPECT_TRUE(dir_.names().empty());
}

}  // namespace
