// Creating archives: the tree's rules, the values it computes, and the files of each concat mode,
// read back through the archive reader.
#include <gtest/gtest.h>

#include "test_support/temp_dir.hpp"

#include <filesystem>
#include <map>

#include "test_support/kiv_walk.hpp"
#include "libkiv/create/creator.hpp"
#include "libkiv/create/warning.hpp"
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

// The defaults give a zstd archive in a single file, with fresh progress objects that the tests do
// not look at.
std::unique_ptr<SimpleCreator> new_creator(const fs::path& out, ConcatMode mode = ConcatMode::OneFile) {
  return SimpleCreator::create(out.string(), mode, std::make_shared<velmor::creator::content_pack::Progress>(),
                               std::make_shared<velmor::creator::content_pack::CacheProgress>(),
                               velmor::creator::Compression::zstd());
}

// The data goes into the creator at once, before the entry is added to the tree, so an entry that
// is refused later has already handed over its content.
EntryDef file(SimpleCreator& creator, std::string path, std::string data, std::uint64_t mtime = 7) {
  const auto address = creator.content_adder().add_content(
      std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes(data.begin(), data.end())),
      velmor::creator::ContentHint::Detect);
  return EntryDef{std::move(path), FileKind{data.size(), address}, 1, 2, 0100644, mtime};
}
// Uses one number for both owner and group. The mode includes the directory type bits.
EntryDef dir(std::string path, std::uint64_t owner = 5, std::uint64_t mtime = 9) {
  return EntryDef{std::move(path), DirKind{}, owner, owner, 040700, mtime};
}
EntryDef link(std::string path, std::string target) {
  return EntryDef{std::move(path), LinkKind{std::move(target)}, 3, 4, 0120777, 11};
}

// The map sorts by path, so lists made from it say which entries exist, not how the archive orders
// them; tests of the order use `index` or the walk itself.
std::map<std::string, kiv_walk::WalkedEntry> walk_by_path(const fs::path& archive) {
  const auto kiv = libkiv::kiv::Kiv::open(archive);
  std::map<std::string, kiv_walk::WalkedEntry> out;
  for (auto& e : kiv_walk::walk(kiv)) out.emplace(e.path, e);
  return out;
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a failed comparison.
// Exceptions of other types pass through and fail the test.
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
  // Makes both "a" and "a/b" on the way to the file. Later "a" is listed itself and "a/b" is not,
  // so the test sees both outcomes.
  creator->add_entry(file(*creator, "a/b/c", "content of c"));
  creator->add_entry(dir("a", 0, 123));  // listed after its implicit making: takes these values
  creator->add_entry(dir("d"));
  // Added before "d/a" on purpose: the index checks below expect name order, not the order of
  // adding.
  creator->add_entry(file(*creator, "d/z", "z"));
  creator->add_entry(file(*creator, "d/a", "z"));  // same bytes: same content address
  creator->add_entry(dir("empty"));
  creator->add_entry(link("lnk", "d/z"));
  SimpleCreator::finalize(std::move(creator), out.string());

  const auto entries = walk_by_path(out);
  std::vector<std::string> paths;
  for (const auto& [path, e] : entries) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/b", "a/b/c", "d", "d/a", "d/z", "empty", "lnk"}));

  // "a/b" was not listed, so it keeps the values of an implicit directory: owner and group 1000,
  // rights 0755 and time 0.
  const auto& implicit = entries.at("a/b");
  EXPECT_EQ(implicit.type, kiv_walk::EntryType::Dir);
  EXPECT_EQ(implicit.owner, 1000u);
  EXPECT_EQ(implicit.group, 1000u);
  EXPECT_EQ(implicit.rights, 0755u);
  EXPECT_EQ(implicit.mtime, 0u);
  EXPECT_EQ(entries.at("a").owner, 0u);
  EXPECT_EQ(entries.at("a").mtime, 123u);
  EXPECT_EQ(entries.at("d").owner, 5u);
  EXPECT_EQ(entries.at("d").rights, 040700u);
  EXPECT_EQ(entries.at("d").nb_children, 2u);
  EXPECT_EQ(entries.at("empty").nb_children, 0u);
  // "content of c" is 12 bytes long.
  EXPECT_EQ(entries.at("a/b/c").size, 12u);
  EXPECT_EQ(entries.at("d/a").content, entries.at("d/z").content);
  EXPECT_EQ(entries.at("lnk").target, "d/z");
  // Root children come first, in name order; a directory's children right after each other.
  EXPECT_EQ(entries.at("a").index, 0u);
  EXPECT_EQ(entries.at("d").index, 1u);
  EXPECT_EQ(entries.at("empty").index, 2u);
  EXPECT_EQ(entries.at("lnk").index, 3u);
  // "d/z" directly follows "d/a", although it was added first.
  EXPECT_EQ(entries.at("d/z").index, entries.at("d/a").index + 1);

  const auto kiv = libkiv::kiv::Kiv::open(out);
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("a/b/c").content), "content of c");
  // The root index covers the four top-level entries a, d, empty and lnk, not the eight in the
  // archive.
  EXPECT_EQ(kiv.root_index().entry_count.value, 4u);
}

// Collects the creator's warnings while it lives.
class WarningsSeen {
 public:
  WarningsSeen() {
    // Starts from an empty list, so a test sees just the warnings raised since its collector was
    // made.
    seen().clear();
    // The sink captures nothing and writes to the static list, so two collectors alive at once
    // would share their texts.
    libkiv::create::warning::set_sink([](std::string_view text) { seen().emplace_back(text); });
  }
  ~WarningsSeen() { libkiv::create::warning::set_sink(nullptr); }
  static std::vector<std::string>& seen() {
    static std::vector<std::string> texts;
    return texts;
  }
};

TEST(Create, LaterEntriesReplaceEarlierOnesAsExtractionWould) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  WarningsSeen warnings;
  auto creator = new_creator(out);
  // Each pair: the earlier entries, then the later ones for the same paths.
  creator->add_entry(file(*creator, "f", "old"));
  creator->add_entry(link("l", "old"));
  creator->add_entry(dir("d", 5));
  creator->add_entry(file(*creator, "d/kept", "kept"));
  creator->add_entry(file(*creator, "p/q", "q"));  // makes p
  creator->add_entry(dir("empty"));
  creator->add_entry(file(*creator, "g", "g"));
  EXPECT_TRUE(WarningsSeen::seen().empty());

  creator->add_entry(file(*creator, "f", "new"));
  creator->add_entry(dir("l", 6));
  // A directory over a directory changes its values and keeps its children: "d/kept" is still
  // there at the end.
  creator->add_entry(dir("d", 7, 70));
  creator->add_entry(dir("p", 8));  // the first member for p: no warning
  // A link may take the place of this directory because it has no children; "p", which has one,
  // refuses a link below.
  creator->add_entry(link("empty", "t"));
  creator->add_entry(link("g", "t"));
  EXPECT_EQ(WarningsSeen::seen(),
            (std::vector<std::string>{
                "f: replaces the earlier entry of the same path", "l: replaces the earlier entry of the same path",
                "d: replaces the earlier entry of the same path", "empty: replaces the earlier entry of the same path",
                "g: replaces the earlier entry of the same path"}));

  // What extraction cannot resolve either stays an error, naming the entry.
  const std::pair<EntryDef, std::string> refused[] = {
      {file(*creator, "d", "y"), "Unknown error : d: Cannot add a file when one already exists"},
      {link("p", "x"), "Unknown error : p: Cannot add a link when one already exists"},
      {file(*creator, "f/x", "y"), "Unknown error : f/x: Cannot add a entry to something which is not a directory"},
      {file(*creator, "g/x/y", "y"), "Unknown error : g/x/y: Cannot add a entry to something which is not a directory"},
      {dir("d/kept/z"), "Unknown error : d/kept/z: Cannot add a entry to something which is not a directory"},
  };
  // A refused entry must leave the tree as it was: the path list below has eight paths and none of
  // the refused ones.
  for (const auto& [entry, text] : refused) {
    EXPECT_EQ(error_text([&] { creator->add_entry(entry); }), text) << entry.path;
  }
  SimpleCreator::finalize(std::move(creator), out.string());

  const auto entries = walk_by_path(out);
  std::vector<std::string> paths;
  for (const auto& [path, e] : entries) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"d", "d/kept", "empty", "f", "g", "l", "p", "p/q"}));
  const auto kiv = libkiv::kiv::Kiv::open(out);
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("f").content), "new");
  EXPECT_EQ(entries.at("f").size, 3u);
  EXPECT_EQ(entries.at("l").type, kiv_walk::EntryType::Dir);
  EXPECT_EQ(entries.at("l").owner, 6u);
  EXPECT_EQ(entries.at("d").owner, 7u);
  EXPECT_EQ(entries.at("d").mtime, 70u);
  // The one child is "d/kept", which outlived the second "d".
  EXPECT_EQ(entries.at("d").nb_children, 1u);
  EXPECT_EQ(entries.at("p").owner, 8u);
  EXPECT_EQ(entries.at("empty").type, kiv_walk::EntryType::Link);
  EXPECT_EQ(entries.at("g").target, "t");
}

TEST(Create, WarnsOfPathsAMountCannotShow) {
  const std::string long_name(256, 'n');
  // Pairs of a path and the warnings it should raise. A component of 255 bytes passes and one of
  // 256 does not, "..x" is an ordinary name, and a path with both problems gets two warnings, the
  // ".." one first. A path with a line break is quoted and escaped in the message, so that a
  // warning stays on one line.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a/../b", {"a/../b: stored with a \"..\" component, which a mount cannot show"}},
      {"../../c", {"../../c: stored with a \"..\" component, which a mount cannot show"}},
      {"x/" + std::string(255, 'm'), {}},
      {"y/" + long_name + "/z",
       {"y/" + long_name + "/z: stored with a name of 256 bytes, longer than the 255 a mount can show"}},
      {"../" + long_name,
       {"../" + long_name + ": stored with a \"..\" component, which a mount cannot show",
        "../" + long_name + ": stored with a name of 256 bytes, longer than the 255 a mount can show"}},
      {"line\nbreak/..x", {}},
      {"line\nbreak/../x", {"\"line\\nbreak/../x\": stored with a \"..\" component, which a mount cannot show"}},
  };
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  auto creator = new_creator(out);
  for (const auto& [path, expected] : cases) {
    // Made anew for each path, so warnings from the path before do not count.
    WarningsSeen warnings;
    creator->add_entry(file(*creator, path, "x"));
    EXPECT_EQ(WarningsSeen::seen(), expected) << path;
  }
  SimpleCreator::finalize(std::move(creator), out.string());
  const auto entries = walk_by_path(out);
  // A warning does not change what is stored: the ".." is kept as a component and not resolved.
  EXPECT_TRUE(entries.contains("a/../b"));
  EXPECT_TRUE(entries.contains("y/" + long_name + "/z"));
}

TEST(Create, ATreeOfAnyDepthIsBuiltAndWritten) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  auto creator = new_creator(out);
  // Deep enough that code calling itself once per level would be likely to run out of stack, while
  // building or while writing.
  constexpr std::size_t depth = 200000;
  std::string deep;
  for (std::size_t i = 0; i < depth; ++i) deep += "d/";
  creator->add_entry(file(*creator, deep + "leaf", "at the bottom"));
  // Two deep branches with a file at every level: each directory lists exactly its children.
  for (const char* branch : {"b/", "a/"}) {
    std::string path = branch;
    for (int level = 0; level < 120; ++level) {
      // Each file holds the path of its own directory, so the content read back shows which level
      // it came from: "a/s/s/f" contains "a/s/s/".
      creator->add_entry(file(*creator, path + "f", path));
      path += "s/";
    }
  }
  SimpleCreator::finalize(std::move(creator), out.string());

  const auto kiv = libkiv::kiv::Kiv::open(out);
  EXPECT_EQ(kiv_walk::content_at(kiv, kiv_walk::nested(depth, "leaf")), "at the bottom");
  EXPECT_EQ(kiv_walk::content_at(kiv, {"a", "s", "s", "f"}), "a/s/s/");
  // The first chain has 200000 directories and one leaf. Each branch adds 120 directories and 120
  // files, 240 entries, which makes 200481 in total; the last "s/" appended in the loop is not
  // used and adds nothing.
  EXPECT_EQ(kiv.properties().store->entry_count().value, depth + 1 + 2 * 240);
}

TEST(Create, NamesSortAsUnsignedBytesWithPrefixesFirst) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  auto creator = new_creator(out);
  // The first name starts with byte 0xC3, which is negative as a signed char and would sort first
  // if compared that way. "Z" is 0x5A and comes before "a" at 0x61, and "a" comes before the
  // longer "a0" and "ab".
  for (const char* name : {"\xC3\xA9", "b", "a0", "z", "ab", "a", "Z"}) creator->add_entry(file(*creator, name, name));
  SimpleCreator::finalize(std::move(creator), out.string());
  std::vector<std::string> order;
  // Takes the order straight from the walk, since a map by path would sort the names itself and
  // hide a mistake.
  for (const auto& e : kiv_walk::walk(libkiv::kiv::Kiv::open(out))) order.push_back(e.path);
  EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "a0", "ab", "b", "z", "\xC3\xA9"}));
}

// One concat mode, with the files it should leave, in the order the directory listing gives them,
// and the location recorded for each pack.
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
    // A fresh directory for each mode, so the file list holds what this mode wrote and nothing
    // else.
    TempDir dir_;
    const fs::path out = dir_.path / "a.kiv";
    auto creator = new_creator(out, c.mode);
    // A few hundred entries over a few directories.
    for (int i = 0; i < 300; ++i) {
      // The remainders spread 300 files over 7 directories and give them 50 different contents, so
      // many files share the same bytes.
      creator->add_entry(
          file(*creator, "d" + std::to_string(i % 7) + "/f" + std::to_string(i), "data " + std::to_string(i % 50)));
    }
    SimpleCreator::finalize(std::move(creator), out.string());
    EXPECT_EQ(dir_.names(), c.files);

    // The archive opens from another place: locations are file names beside the archive.
    const fs::path moved = dir_.path / "moved";
    // Created after the file list was checked, so it does not appear there.
    fs::create_directory(moved);
    // After the move the old paths no longer exist, so a location recorded as a full path would
    // fail to open.
    for (const auto& name : c.files) fs::rename(dir_.path / name, moved / name);
    const auto container = velmor::reader::velmor::Container::open(moved / "a.kiv");
    const auto& manifest = container->manifest();
    ASSERT_TRUE(manifest.directory_pack_info().has_value());
    const auto& directory = *manifest.directory_pack_info();
    // Stops the test here if the count is wrong, because the next line reads the first element.
    ASSERT_EQ(manifest.pack_infos().size(), 1u);
    const auto& content = manifest.pack_infos()[0];
    EXPECT_EQ(directory.pack_kind, velmor::common::PackKind::Directory);
    EXPECT_EQ(directory.pack_id.value, 0);
    EXPECT_EQ(content.pack_kind, velmor::common::PackKind::Content);
    EXPECT_EQ(content.pack_id.value, 1);
    EXPECT_EQ((std::vector<std::string>{directory.pack_location, content.pack_location}), c.locations);

    const auto entries = walk_by_path(moved / "a.kiv");
    // The 300 files and the 7 directories made for them.
    ASSERT_EQ(entries.size(), 307u);
    const auto kiv = libkiv::kiv::Kiv::open(moved / "a.kiv");
    // File 10 lies in directory 10 % 7 = 3 and holds "data " followed by 10 % 50 = 10.
    EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("d3/f10").content), "data 10");
  }
}

TEST(Create, AnAbandonedCreationLeavesNoFile) {
  TempDir dir_;
  const fs::path out = dir_.path / "a.kiv";
  // The modes share one directory, which works because each round must leave it empty for the
  // next.
  for (ConcatMode mode : {ConcatMode::OneFile, ConcatMode::TwoFiles, ConcatMode::MultipleFiles}) {
    auto creator = new_creator(out, mode);
    creator->add_entry(file(*creator, "f", std::string(100000, 'x')));
    // The creator has also refused an entry by the time it is dropped, so cleaning up is tested
    // after an error and not just after an early stop.
    EXPECT_THROW(creator->add_entry(file(*creator, "f/below", "a file is no directory")), velmor::Error);
    // Destroys the creator without finalize, which is what abandoning a creation means here.
    creator.reset();
    EXPECT_TRUE(dir_.names().empty());
  }
}

TEST(Create, RefusesANameTheManifestCannotRecord) {
  TempDir dir_;
  // The name has 214 bytes, or 218 with the ending of the content pack's file. Both are within the
  // 255 that common file systems allow, so the refusal does not come from the length of a file
  // name on disk.
  const fs::path out = dir_.path / (std::string(210, 'n') + ".kiv");
  EXPECT_THROW(new_creator(out, ConcatMode::TwoFiles), velmor::Error);
  // A missing parent directory is reported when the creator is made, before an entry is added.
  EXPECT_THROW(new_creator(dir_.path / "no-such-dir" / "a.kiv"), velmor::Error);
  // Neither refusal may leave a partly made file behind.
  EXPECT_TRUE(dir_.names().empty());
}

}  // namespace
