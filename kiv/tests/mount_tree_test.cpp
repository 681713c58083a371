// A directory tree stored by the archive creator, mounted and compared with its source: names,
// kinds, sizes, modes without their write bits, owners, times, contents and link targets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <thread>
#include <map>
#include <random>

#include "test_support/kiv_walk.hpp"
#include "test_support/shell.hpp"
#include "libkiv/create/creator.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/creator/input_file.hpp"
#include "mount_helpers.hpp"

namespace {

using namespace mount_helpers;
using libkiv::create::creator::SimpleCreator;
using velmor::creator::basic_creator::ConcatMode;

// Builds archives with the real creator, mounts them with the real program and compares what the
// kernel shows with what was stored. For the full comparison, make_source() lays out a tree,
// create_archive() stores it and expect_same_tree() walks both sides. The other tests build
// special archives: a missing or shortened file, a very deep path, names that cannot be listed, or
// a content slow to decode. An archive has to be finalized before it is mounted, and a Mount is
// declared after its temporary directory so that it unmounts before the directory goes.
const std::string program_path = MOUNT_FUSE_KIV_BIN;

// A failure is recorded but does not end the test; the caller then gets a zeroed struct, so
// further mismatches may follow the first message.
struct stat lstat_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) ADD_FAILURE() << path << ": " << std::strerror(errno);
  return st;
}

// The results of chmod and chown are not checked: without root, the owner may stay as it was. The
// tree comparison still holds, because it reads the expected values from the source with lstat,
// not from these arguments.
void write_bytes(const fs::path& path, const std::string& bytes, mode_t mode, std::int64_t mtime, uid_t uid = 0,
                 gid_t gid = 0) {
  kiv_test::write_file(path, bytes);
  ::chmod(path.c_str(), mode);
  ::chown(path.c_str(), uid, gid);
  // The first element is the access time, the second the modification time. They are set last,
  // since writing the content would move the modification time.
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A fixed seed gives the same bytes in each run, so tests can look for them later. Such data
// hardly compresses, unlike the repeated letters used elsewhere.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// Sizes around the block and cluster boundaries, shared contents, every kind, odd names.
void make_source(const fs::path& root) {
  fs::create_directories(root / "dir" / "deep" / "er");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "many");
  write_bytes(root / "zero", "", 0644, 1);
  write_bytes(root / "one", "1", 0600, 1'600'000'000, 1234, 5678);
  // 4096 and 4097 bytes are the two sides of a block boundary: they must be reported as 8 and 16
  // units of 512 bytes.
  write_bytes(root / "block", std::string(4096, 'b'), 04755, 1'600'000'001);
  write_bytes(root / "block+1", std::string(4097, 'c'), 0640, 2'000'000'000, 65534, 100);
  write_bytes(root / "random 1M", random_bytes(1 << 20, 1), 0444, 1'500'000'000);
  write_bytes(root / "random 6M", random_bytes(6 << 20, 2), 0755, 1'500'000'000);
  // The same bytes as "one" under other metadata, so shared content must not lead to shared
  // attributes.
  write_bytes(root / "dir" / "same as one", "1", 0644, 3);
  write_bytes(root / "dir" / "deep" / "er" / "caf\xC3\xA9", "utf-8 name", 0644, 4);
  write_bytes(root / "dir" / "deep" / "\xE9t\xE9", "latin-1 name", 0644, 5);
  // The 300 files have only 7 distinct contents, of 0 to 6 bytes: f000 and f007 are both empty,
  // f006 has six letters.
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    write_bytes(root / "many" / name, std::string(static_cast<std::size_t>(i % 7), 'm'), 0644, 6);
  }
  // The links cover a sibling, a target above the link's own directory and one that does not
  // exist. None has to resolve, because only the stored target text is compared.
  fs::create_symlink("one", root / "link");
  fs::create_symlink("../random 1M", root / "dir" / "up");
  fs::create_symlink("/nowhere/at/all", root / "dangling");
  ::chmod((root / "dir").c_str(), 0750);
  ::chown((root / "dir").c_str(), 42, 43);
  // Directory times are set after everything has been created, because adding a child updates its
  // parent's modification time.
  for (const auto* d : {"dir", "empty", "many", "dir/deep", "dir/deep/er"}) {
    const timespec times[2] = {{7, 0}, {1'234'567'890, 0}};
    ::utimensat(AT_FDCWD, (root / d).c_str(), times, 0);
  }
}

// What a converter would store: each entry before its children.
void create_archive(const fs::path& source, const fs::path& archive, ConcatMode mode) {
  auto creator = SimpleCreator::create(
      archive.string(), mode, std::make_shared<velmor::creator::content_pack::Progress>(),
      std::make_shared<velmor::creator::content_pack::CacheProgress>(), velmor::creator::Compression::zstd());
  // The iterator yields a directory before what is in it, which gives the order needed here. By
  // default it does not enter symbolic links to directories.
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const struct stat st = lstat_of(path);
    libkiv::create::EntryDef def;
    def.path = path.lexically_relative(source).string();
    def.uid = st.st_uid;
    def.gid = st.st_gid;
    def.mode = st.st_mode;
    // Only whole seconds are stored, and the cast to unsigned relies on times from 1970 on, as
    // make_source() sets them.
    def.mtime = static_cast<std::uint64_t>(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
      def.kind = libkiv::create::DirKind{};
    } else if (S_ISLNK(st.st_mode)) {
      def.kind = libkiv::create::LinkKind{fs::read_symlink(path).string()};
    } else {
      // The content goes in first, because the entry needs the address that add_content returns.
      // Anything that is neither a directory nor a link takes this branch; the source has only
      // regular files left.
      const std::string data = slurp(path);
      const auto address = creator->content_adder().add_content(
          std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes(data.begin(), data.end())),
          velmor::creator::ContentHint::Detect);
      def.kind = libkiv::create::FileKind{data.size(), address};
    }
    creator->add_entry(def);
  }
  // The move hands the creator over, so no entry or content can be added afterwards.
  SimpleCreator::finalize(std::move(creator), archive.string());
}

// Keys are paths relative to `root`, which makes two trees comparable, and the map sorts them, so
// listing order plays no part. The root itself is not included.
std::map<std::string, struct stat> tree_of(const fs::path& root) {
  std::map<std::string, struct stat> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    out[it->path().lexically_relative(root).string()] = lstat_of(it->path());
  }
  return out;
}

void expect_same_tree(const fs::path& source, const fs::path& mounted) {
  const auto expected = tree_of(source);
  const auto got = tree_of(mounted);
  std::vector<std::string> expected_paths, got_paths;
  for (const auto& [p, _] : expected) expected_paths.push_back(p);
  for (const auto& [p, _] : got) got_paths.push_back(p);
  // Must hold before the loop: got.at() throws for a path that the mount lacks. A failure here
  // returns from this helper only, not from the calling test.
  ASSERT_EQ(got_paths, expected_paths);
  for (const auto& [path, want] : expected) {
    const struct stat& st = got.at(path);
    SCOPED_TRACE(path);
    // Type and set-ID bits are kept and the three write bits cleared: 0640 becomes 0440.
    EXPECT_EQ(st.st_mode, want.st_mode & ~mode_t{0222});
    EXPECT_EQ(st.st_uid, want.st_uid);
    EXPECT_EQ(st.st_gid, want.st_gid);
    EXPECT_EQ(st.st_mtime, want.st_mtime);
    EXPECT_EQ(st.st_nlink, 1u);
    // A directory's size depends on the source's filesystem, so it is not compared.
    if (S_ISDIR(want.st_mode)) continue;
    EXPECT_EQ(st.st_size, want.st_size);
    // Sizes are rounded up to 4096-byte blocks and counted in units of 512: 0 gives 0, 1 gives 8,
    // and 4097 gives 8192 / 4096 * 8 = 16.
    EXPECT_EQ(st.st_blocks, (want.st_size + 4095) / 4096 * 8);
    if (S_ISLNK(want.st_mode)) {
      EXPECT_EQ(fs::read_symlink(mounted / path), fs::read_symlink(source / path));
    } else {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
      EXPECT_TRUE(slurp(mounted / path) == slurp(source / path));
    }
  }
}

TEST(MountTree, MatchesItsSourceInEveryFileArrangement) {
  const TempDir d;
  make_source(d.path / "src");
  for (const auto mode : {ConcatMode::OneFile, ConcatMode::TwoFiles, ConcatMode::MultipleFiles}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // A new directory per arrangement, so that files left by one cannot be picked up by the next.
    const TempDir out;
    create_archive(d.path / "src", out.path / "a.kiv", mode);
    Mount m(program_path, (out.path / "a.kiv").string());
    ASSERT_TRUE(m.ok()) << m.err();
    expect_same_tree(d.path / "src", m.point());
    // Every entry is the inode its index gives.
    const auto entries = kiv_walk::walk(libkiv::kiv::Kiv::open(out.path / "a.kiv"));
    // Without equal counts, an empty or short walk would let the inode loop pass with little
    // checked.
    ASSERT_EQ(entries.size(), tree_of(d.path / "src").size());
    // Index 0 becomes inode 2, because FUSE reserves 1 for the root.
    for (const auto& e : entries) EXPECT_EQ(lstat_of(m.point() / e.path).st_ino, e.index + 2u) << e.path;
    // `find` walks it too, and `cmp` agrees with the source.
    const std::string find = "cd '" + m.point().string() + "' && find . | sort > '" + (out.path / "found").string() +
                             "' && cd '" + (d.path / "src").string() + "' && find . | sort | cmp -s - '" +
                             (out.path / "found").string() + "'";
    EXPECT_EQ(std::system(find.c_str()), 0);
    EXPECT_EQ(std::system(("cmp -s '" + (m.point() / "random 6M").string() + "' '" +
                           (d.path / "src" / "random 6M").string() + "'")
                              .c_str()),
              0);
  }
}

TEST(MountTree, MissingSideFileOpensWithEnomedium) {
  const TempDir d;
  fs::create_directory(d.path / "src");
  write_bytes(d.path / "src" / "f", "content", 0644, 1);
  create_archive(d.path / "src", d.path / "a.kiv", ConcatMode::TwoFiles);
  fs::path side;
  // The content file is found by elimination, as the only other thing in the directory, so the
  // test does not depend on its name.
  for (const auto& e : fs::directory_iterator(d.path)) {
    if (e.path().filename() != "a.kiv" && e.path().filename() != "src") side = e.path();
  }
  ASSERT_FALSE(side.empty());
  fs::remove(side);
  Mount m(program_path, (d.path / "a.kiv").string());
  ASSERT_TRUE(m.ok()) << m.err();
  // The size of "content", 7, is still known without the content file; only opening needs that
  // file.
  EXPECT_EQ(lstat_of(m.point() / "f").st_size, 7);
  // Cleared so that a value left by an earlier call cannot pass for the expected one.
  errno = 0;
  EXPECT_LT(::open((m.point() / "f").c_str(), O_RDONLY), 0);
  EXPECT_EQ(errno, ENOMEDIUM);
  EXPECT_TRUE(m.running());
}

TEST(MountTree, APathOfAnyDepthMountsAndReads) {
  const TempDir d;
  const fs::path archive = d.path / "deep.kiv";
  // Each level is a FUSE lookup: deep enough to overflow any recursion, quick enough for a test.
  constexpr int depth = 50000;
  {
    auto creator = SimpleCreator::create(
        archive.string(), ConcatMode::OneFile, std::make_shared<velmor::creator::content_pack::Progress>(),
        std::make_shared<velmor::creator::content_pack::CacheProgress>(), velmor::creator::Compression::zstd());
    const std::string data = "at the bottom";
    const auto address = creator->content_adder().add_content(
        std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes(data.begin(), data.end())),
        velmor::creator::ContentHint::Detect);
    std::string path;
    // The path grows to 100,000 characters before "leaf". Only the leaf is added, so the walk
    // below also relies on the creator supplying its parent directories.
    for (int i = 0; i < depth; ++i) path += "d/";
    creator->add_entry(
        libkiv::create::EntryDef{path + "leaf", libkiv::create::FileKind{data.size(), address}, 0, 0, 0100644, 1});
    SimpleCreator::finalize(std::move(creator), archive.string());
  }
  Mount m(program_path, archive.string());
  ASSERT_TRUE(m.ok()) << m.err();
  // Far past PATH_MAX: one directory at a time.
  int dir = ::open(m.point().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < depth; ++i) {
    // The child is opened before its parent is closed, so two descriptors at most are held and the
    // depth cannot exhaust the limit.
    const int next = ::openat(dir, "d", O_PATH | O_DIRECTORY);
    ::close(dir);
    ASSERT_GE(next, 0) << "level " << i << ": " << std::strerror(errno);
    dir = next;
  }
  const int leaf = ::openat(dir, "leaf", O_RDONLY);
  ::close(dir);
  ASSERT_GE(leaf, 0) << std::strerror(errno);
  char buffer[64];
  const ssize_t n = ::read(leaf, buffer, sizeof buffer);
  ::close(leaf);
  // A failed read returns -1, which as an unsigned length would be huge; it is turned into an
  // empty string instead.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "at the bottom");
}

}  // namespace

namespace {

// Names a converter may store but no listing can show: "." and ".." as children, and a name
// past the kernel's 255 bytes. Each sits between two ordinary names, which must still be listed.
TEST(MountTree, UnlistableNamesAreLeftOutAndTheirNeighboursListed) {
  const TempDir d;
  auto creator = SimpleCreator::create(
      (d.path / "a.kiv").string(), ConcatMode::OneFile, std::make_shared<velmor::creator::content_pack::Progress>(),
      std::make_shared<velmor::creator::content_pack::CacheProgress>(), velmor::creator::Compression::zstd());
  // Captures the creator by reference, so it may be called only until finalize takes the creator
  // over. A file gets the single byte 'x', enough to make it a valid entry.
  const auto add = [&](const std::string& path, bool dir) {
    libkiv::create::EntryDef def;
    def.path = path;
    def.mode = dir ? 040755 : 0100644;
    if (dir) {
      def.kind = libkiv::create::DirKind{};
    } else {
      const auto address = creator->content_adder().add_content(
          std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes{'x'}),
          velmor::creator::ContentHint::Detect);
      def.kind = libkiv::create::FileKind{1, address};
    }
    creator->add_entry(def);
  };
  const std::string long_name(300, 'n');
  add("d", true);
  add("d/" + long_name, false);
  add("d/a", false);
  add("d/z", false);
  add("e", true);
  // In byte order '-' (0x2D) comes before '.' (0x2E) and '~' (0x7E) after it, which puts both dot
  // names in the middle; "a", the long name and "z" do the same in "d".
  add("e/..", false);
  add("e/.", false);
  add("e/-", false);
  add("e/~", false);
  SimpleCreator::finalize(std::move(creator), (d.path / "a.kiv").string());

  Mount m(program_path, (d.path / "a.kiv").string());
  ASSERT_TRUE(m.ok()) << m.err();
  EXPECT_EQ(kiv_test::names_in(m.point() / "d"), (std::vector<std::string>{"a", "z"}));
  EXPECT_EQ(kiv_test::names_in(m.point() / "e"), (std::vector<std::string>{"-", "~"}));
  // `ls -a` shows the listing's own "." and ".." once each.
  std::string listing;
  // LC_ALL=C sorts by byte value, which fixes the order expected below; another locale could
  // ignore the punctuation.
  ASSERT_EQ(kiv_test::run_shell("LC_ALL=C ls -a " + kiv_test::shell_quote((m.point() / "e").string()), &listing), 0);
  EXPECT_EQ(listing, "-\n.\n..\n~\n");
}

}  // namespace

namespace {

// A read of the end of a 2 GiB compressed file waits for the whole cluster to decode; meanwhile
// the mount answers everything else.
TEST(MountTree, StatsAreAnsweredWhileALargeFileIsReadFromItsEnd) {
  const TempDir d;
  constexpr std::uint64_t big_size = std::uint64_t{2} << 30;
  {
    // Sparse: its zeros cost nothing on disk and compress to little.
    std::ofstream(d.path / "zeros");
    // Extending the empty file leaves a hole that reads as 2,147,483,648 zero bytes.
    fs::resize_file(d.path / "zeros", big_size);
  }
  auto creator = SimpleCreator::create(
      (d.path / "a.kiv").string(), ConcatMode::OneFile, std::make_shared<velmor::creator::content_pack::Progress>(),
      std::make_shared<velmor::creator::content_pack::CacheProgress>(), velmor::creator::Compression::zstd());
  libkiv::create::EntryDef big;
  big.path = "big";
  big.mode = 0100644;
  big.kind = libkiv::create::FileKind{
      big_size,
      creator->content_adder().add_content(
          velmor::creator::InputFile::new_range(velmor::bases::io::File::open_read((d.path / "zeros").string()), 0),
          velmor::creator::ContentHint::Detect)};
  creator->add_entry(big);
  libkiv::create::EntryDef dir;
  dir.path = "small";
  dir.mode = 040755;
  dir.kind = libkiv::create::DirKind{};
  creator->add_entry(dir);
  for (int i = 0; i < 100; ++i) {
    libkiv::create::EntryDef small;
    small.path = "small/" + std::to_string(i);
    small.mode = 0100644;
    small.kind = libkiv::create::FileKind{
        1, creator->content_adder().add_content(
               std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes{'s'}),
               velmor::creator::ContentHint::Detect)};
    creator->add_entry(small);
  }
  SimpleCreator::finalize(std::move(creator), (d.path / "a.kiv").string());
  // From here on the bytes can come only from the archive.
  fs::remove(d.path / "zeros");

  Mount m(program_path, (d.path / "a.kiv").string());
  ASSERT_TRUE(m.ok()) << m.err();
  // Written by the reading thread and polled by this one, hence atomic.
  std::atomic<bool> tail_done = false;
  std::thread tail([&] {
    const int fd = ::open((m.point() / "big").c_str(), O_RDONLY);
    char buffer[4096];
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, static_cast<off_t>(big_size - sizeof buffer)), 4096);
    // The tail must consist of zeros, which rules out a read that succeeds with other bytes.
    EXPECT_EQ(std::count(buffer, buffer + sizeof buffer, 0), 4096);
    ::close(fd);
    tail_done = true;
  });
  // The read has reached the mount and is waiting for its bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  // These names have not been looked up on this mount before, so the answers cannot come from the
  // kernel's caches.
  for (int i = 0; i < 100; ++i) lstat_of(m.point() / "small" / std::to_string(i));
  const auto took = std::chrono::steady_clock::now() - start;
  // Sampled before the join, after which it would be false in any run.
  const bool overlapped = !tail_done;
  tail.join();
  std::cout << "100 stats: " << std::chrono::duration<double, std::milli>(took).count() << " ms"
            << (overlapped ? " (while the tail read waited)" : " (after the tail read)") << "\n";
  // If the tail read had already finished, the time measured would say nothing about waiting
  // readers, so that counts as a failure too.
  EXPECT_TRUE(overlapped);
  EXPECT_LT(took, std::chrono::milliseconds(50));
}

// Files of the given contents at the root, stored in this order; random contents raw, so their
// bytes can be found in the archive.
void create_flat_archive(const std::vector<std::pair<std::string, std::string>>& files, const fs::path& archive,
                         ConcatMode mode) {
  auto creator = SimpleCreator::create(
      archive.string(), mode, std::make_shared<velmor::creator::content_pack::Progress>(),
      std::make_shared<velmor::creator::content_pack::CacheProgress>(), velmor::creator::Compression::zstd());
  for (const auto& [name, data] : files) {
    libkiv::create::EntryDef def;
    def.path = name;
    def.mode = S_IFREG | 0644;
    const auto address = creator->content_adder().add_content(
        std::make_unique<velmor::creator::MemoryInputReader>(velmor::bases::types::Bytes(data.begin(), data.end())),
        data.size() > 4096 ? velmor::creator::ContentHint::Raw : velmor::creator::ContentHint::Detect);
    def.kind = libkiv::create::FileKind{data.size(), address};
    creator->add_entry(def);
  }
  SimpleCreator::finalize(std::move(creator), archive.string());
}

// A missing needle is recorded as a failure, but the test goes on with npos as the result.
std::uint64_t offset_in(const std::string& haystack, const std::string& needle) {
  const auto at = haystack.find(needle);
  EXPECT_NE(at, std::string::npos);
  return at;
}

// The archive (or its content file) shrinks under the mount: what lies past the new end reads
// as EIO, what is still there reads back, and the daemon goes on serving lookups and listings.
// Enough entries and contents that the directory pack and the content-info array are several
// pages, so none of them may be a map of the file.
TEST(MountTree, ShrunkArchiveGivesEioAndTheMountGoesOn) {
  for (const auto mode : {ConcatMode::OneFile, ConcatMode::TwoFiles}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const TempDir d;
    // "pad" fills the raw cluster that holds "first", so that its tail lies before "last" and
    // survives the cut.
    std::vector<std::pair<std::string, std::string>> files{
        {"opener", "opens the content pack"}, {"first", random_bytes(2 << 20, 3)}, {"pad", std::string(63 << 20, 'p')}};
    // The texts differ, so the files do not share one content and the content records grow with
    // their number.
    for (int i = 0; i < 1500; ++i) files.emplace_back("small" + std::to_string(i), "distinct " + std::to_string(i));
    files.emplace_back("last", random_bytes(2 << 20, 4));
    const fs::path archive = d.path / "a.kiv";
    create_flat_archive(files, archive, mode);
    // With two files the contents are in the side file, so that one is cut and the archive itself
    // stays whole.
    const fs::path holder = mode == ConcatMode::OneFile ? archive : d.path / "a.kivvmrc";
    ASSERT_TRUE(fs::exists(holder));
    const std::string stored = slurp(holder);
    // The first 64 random bytes are enough to identify a content; searching for them also confirms
    // that it was stored uncompressed.
    const auto first_at = offset_in(stored, files[1].second.substr(0, 64));
    const auto last_at = offset_in(stored, files.back().second.substr(0, 64));
    // "first" must end before "last" begins, or the cut would damage the file that is expected to
    // survive.
    ASSERT_LE(first_at + files[1].second.size(), last_at);

    Mount m(program_path, archive.string());
    ASSERT_TRUE(m.ok()) << m.err();
    // Read before the cut, so that the content pack is opened while its file is still complete.
    EXPECT_EQ(slurp(m.point() / "opener"), "opens the content pack");
    // Keeps the first 4096 bytes of "last" and drops what follows in the file.
    ASSERT_EQ(::truncate(holder.c_str(), static_cast<off_t>(last_at + 4096)), 0);

    // The open fails already when the cluster's own records lie past the end, else the read does.
    errno = 0;
    const int fd = ::open((m.point() / "last").c_str(), O_RDONLY);
    if (fd >= 0) {
      std::vector<char> buffer(1 << 20);
      // Starts 1 MiB into "last", well past the 4096 bytes kept, so no part of the range is left
      // to return.
      EXPECT_EQ(::pread(fd, buffer.data(), buffer.size(), 1 << 20), -1);
      ::close(fd);
    }
    // Holds the error of whichever call failed, the open or the read; it was cleared before both.
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(slurp(m.point() / "first") == files[1].second);
    EXPECT_TRUE(m.running());
    // Not read before the cut, so its content has to be fetched from the shortened file.
    EXPECT_EQ(slurp(m.point() / "small1499"), "distinct 1499");
    // "distinct 700" is 8 + 1 + 3 = 12 bytes long.
    EXPECT_EQ(lstat_of(m.point() / "small700").st_size, 12);
    std::size_t listed = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m.point())) ++listed;
    // Three named files, 1500 small ones and "last" make 1504; the iterator leaves out "." and
    // "..".
    EXPECT_EQ(listed, files.size());
  }
}

}  // namespace
