// The filesystem's operations over small archives built by hand: inode numbers, attributes,
// lookup and its cache, listings with offsets, open/read/release, links, and damaged archives.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/container_fixtures.hpp"
#include "test_support/temp_dir.hpp"
#include "libkiv/kiv_fs/kiv_fs.hpp"

namespace {

using namespace container_fixtures;
using libkiv::kiv::Kiv;
using libkiv::kiv_fs::Attr;
using libkiv::kiv_fs::DirRecord;
using libkiv::kiv_fs::Done;
using libkiv::kiv_fs::EntryType;
using libkiv::kiv_fs::Errno;
using libkiv::kiv_fs::Ino;
using libkiv::kiv_fs::KivFs;
using velmor::common::CompressionType;
namespace fs = std::filesystem;

// The fixture's inodes: "a" 2, "hello" 3, "lnk" 4, "a/x" 5, "a/\xE9t\xE9" 6.
const Ino root_ino = Ino::root();
// An inode is the entry's index plus two, so these five stand for entries 0 to 4 in the order
// kiv_entries() stores them. Changing that order or adding an entry shifts them, and Ino 7, used
// below as the first inode past the end, with them.
const Ino dir_a = Ino::from(2);
const Ino hello_ino = Ino::from(3);
const Ino link_ino = Ino::from(4);
const Ino x_ino = Ino::from(5);
const Ino ete = Ino::from(6);

// The true keeps the kiv_root index in the pack; without it Kiv::open refuses the archive with
// "Cannot find index kiv_root".
DirPack dir_pack_of(const std::vector<KivEntry>& entries) { return kiv_dir_pack(kiv_descriptors(), true, entries); }

// Contents "hello", "" and "abc" in one zstd cluster; `stored` replaces its compressed bytes.
struct ArchiveFile {
  kiv_test::TempDir dir;
  fs::path path;

  // Tests vary one thing at a time: the directory records, the compressed bytes of the cluster, or
  // where the content pack is said to live. With the defaults the archive is whole and one file
  // holds all three packs.
  explicit ArchiveFile(const std::vector<KivEntry>& entries = kiv_entries(), std::optional<Buf> stored = std::nullopt,
                       const std::string& content_location = {}) {
    reader_fixtures::TestCluster cluster;
    cluster.type = CompressionType::Zstd;
    // The order matters because entries refer to blobs by position: "hello" reads the first, "a/x"
    // the empty second and "a/\xE9t\xE9" the third.
    cluster.blobs = {bytes("hello"), {}, bytes("abc")};
    cluster.stored = std::move(stored);
    const Buf content = reader_fixtures::build_content_pack({cluster}).bytes;
    const Buf dir_bytes = dir_pack_of(entries).build();
    // The manifest comes last because it describes the other two packs from their finished bytes.
    // A non-empty location is recorded with the content pack, and the container below then leaves
    // that pack out.
    const Buf manifest = manifest_pack(
        {listed(dir_bytes, 0, PackKind::Directory), listed(content, 1, PackKind::Content, content_location)});
    // A located content pack lives in a file of its own, which this fixture never writes.
    const Buf file =
        content_location.empty() ? container({content, dir_bytes, manifest}) : container({dir_bytes, manifest});
    path = dir.write("a.kiv", file);
  }

  // Each call opens the archive anew, so a test starts with empty caches, zeroed counters and no
  // open files.
  KivFs open() const { return KivFs::create(Kiv::open(path)); }
};

// An error is recorded as a non-fatal failure and a default T returned, so the test goes on and
// later checks still report. T must therefore be default constructible.
template <class T>
T value_of(const libkiv::kiv_fs::Answer<T>& answer) {
  if (const auto* err = std::get_if<Errno>(&answer)) {
    ADD_FAILURE() << "errno " << err->value;
    return T{};
  }
  return std::get<T>(answer);
}

// Zero stands for success whatever the answer's type, which lets tests check calls that return no
// useful value in the same way as failing ones.
template <class T>
int errno_of(const libkiv::kiv_fs::Answer<T>& answer) {
  const auto* err = std::get_if<Errno>(&answer);
  return err ? err->value : 0;
}

// The span borrows the caller's characters without copying them. The tests pass string literals,
// which live for the whole program; a temporary string would be gone after the full expression.
std::span<const std::uint8_t> name(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies the bytes out, so the result does not depend on how long the slice lives.
std::string text(const velmor::bases::io::Slice& slice) { return {slice.bytes().begin(), slice.bytes().end()}; }

struct Listed {
  std::string name;
  std::uint64_t ino;
  std::int64_t offset;
  EntryType kind;
  bool operator==(const Listed&) const = default;
};

// Collects one readdir call into a vector. The room parameter plays the part of the kernel's reply
// buffer: with room 1 the first record is taken and the second refused, which ends the listing
// there.
std::vector<Listed> list(KivFs& fs, Ino dir, std::int64_t offset, std::size_t room = 1000) {
  std::vector<Listed> out;
  const auto answer = fs.readdir(dir, offset, [&](const DirRecord& r) {
    // A refused record is not stored, so the offset of the last stored one is where the next call
    // has to resume.
    if (out.size() == room) return false;
    out.push_back(Listed{std::string(r.name), r.ino.value(), r.offset, r.kind});
    return true;
  });
  EXPECT_EQ(errno_of(answer), 0);
  return out;
}

TEST(KivFsIno, EntriesStartAtTwo) {
  // from() is overloaded: an EntryIdx is shifted by two, while a plain integer is taken as the
  // inode itself. Hence entry 4 gives inode 6, and Ino::from(6) leads back to entry 4.
  EXPECT_EQ(Ino::from(velmor::bases::types::EntryIdx(0)).value(), 2u);
  EXPECT_EQ(Ino::from(velmor::bases::types::EntryIdx(4)).value(), 6u);
  EXPECT_TRUE(Ino::from(1).is_root());
  EXPECT_EQ(Ino::from(6).entry_number(), 4u);
}

TEST(KivFsAttr, BlocksTimesAndModes) {
  using libkiv::kiv_fs::blocks_of;
  // Sizes round up to whole 4096-byte blocks, counted in units of 512: 4097 bytes need two blocks,
  // so 16 units. For the largest size, adding 4095 before dividing would wrap around to a tiny
  // count; the right answer is 2^52 blocks, or 2^55 units.
  const std::pair<std::uint64_t, std::uint64_t> blocks[] = {
      {0, 0}, {1, 8}, {4096, 8}, {4097, 16}, {~0ULL, (~0ULL / 4096 + 1) * 8}};
  for (const auto& [size, expected] : blocks) EXPECT_EQ(blocks_of(size), expected) << size;
  EXPECT_EQ(libkiv::kiv_fs::time_of(1'700'000'000).seconds, 1'700'000'000);
  // 2^63 seconds is one more than a signed 64-bit value can hold, so the time stops at the maximum
  // instead of turning negative.
  EXPECT_EQ(libkiv::kiv_fs::time_of(1ULL << 63).seconds, INT64_MAX);

  // The kind alone gives the file type, whatever type bits the rights carry.
  struct Case {
    EntryType kind;
    std::uint64_t rights;
    std::uint16_t perm;
    mode_t mode;
  };
  // The mask clears the three write bits and keeps the rest, so setuid in 04755 survives as 04555.
  // Type bits also stay in perm, as 0100755 becomes 0100555, and it is to_stat that replaces them:
  // a Dir with a regular file's bits still ends as S_IFDIR.
  const Case cases[] = {
      {EntryType::File, 0100644, 0100444, S_IFREG | 0444}, {EntryType::File, 04755, 04555, S_IFREG | 04555},
      {EntryType::Dir, 0777, 0555, S_IFDIR | 0555},        {EntryType::Dir, 0100755, 0100555, S_IFDIR | 0555},
      {EntryType::Link, 0120777, 0120555, S_IFLNK | 0555},
  };
  for (const auto& c : cases) {
    Attr attr;
    attr.kind = c.kind;
    attr.perm = static_cast<std::uint16_t>(c.rights & libkiv::kiv_fs::read_only_mask);
    EXPECT_EQ(attr.perm, c.perm) << std::oct << c.rights;
    EXPECT_EQ(libkiv::kiv_fs::to_stat(attr).st_mode, c.mode) << std::oct << c.rights;
  }
}

TEST(KivFs, GetattrOfTheRootAndOfEachKind) {
  const ArchiveFile archive;
  KivFs fs = archive.open();

  const Attr root = value_of(fs.getattr(root_ino));
  // The root has no entry in the archive, so its attributes are fixed values and not read from a
  // record.
  EXPECT_EQ(root, libkiv::kiv_fs::root_attr());
  EXPECT_EQ(root.ino, 1u);
  EXPECT_EQ(root.nlink, 2u);
  EXPECT_EQ(root.perm, 0555);
  EXPECT_EQ(root.uid, 1000u);
  EXPECT_EQ(root.blocks, 1u);

  const Attr hello = value_of(fs.getattr(hello_ino));
  EXPECT_EQ(hello.ino, 3u);
  EXPECT_EQ(hello.kind, EntryType::File);
  EXPECT_EQ(hello.size, 5u);
  // Five bytes occupy one 4096-byte block, counted as eight units of 512.
  EXPECT_EQ(hello.blocks, 8u);
  EXPECT_EQ(hello.perm, 0555);  // rights 0755 without the write bits
  EXPECT_EQ(hello.nlink, 1u);
  EXPECT_EQ(hello.uid, 1000u);
  EXPECT_EQ(hello.gid, 1000u);
  EXPECT_EQ(hello.mtime.seconds, 1'700'000'000);
  EXPECT_EQ(hello.atime.seconds, 0);
  EXPECT_EQ(hello.ctime.seconds, 0);
  EXPECT_EQ(hello.blksize, 512u);

  const Attr dir = value_of(fs.getattr(dir_a));
  EXPECT_EQ(dir.kind, EntryType::Dir);
  EXPECT_EQ(dir.size, 30u);  // two children
  EXPECT_EQ(dir.blocks, 0u);
  EXPECT_EQ(dir.nlink, 1u);

  const Attr link = value_of(fs.getattr(link_ino));
  EXPECT_EQ(link.kind, EntryType::Link);
  // A link's size is the length of its target.
  EXPECT_EQ(link.size, 5u);  // "hello"
  EXPECT_EQ(link.blocks, 8u);

  EXPECT_EQ(value_of(fs.getattr(x_ino)).size, 0u);
  EXPECT_EQ(value_of(fs.getattr(x_ino)).blocks, 0u);
  // An inode past the entries was never handed out.
  EXPECT_EQ(errno_of(fs.getattr(Ino::from(7))), EIO);
  // An inode beyond 32 bits must be refused as well, not cut down to a smaller number first and
  // then taken for a real entry.
  EXPECT_EQ(errno_of(fs.getattr(Ino::from(1ULL << 40))), EIO);
}

TEST(KivFs, LookupFindsNamesAndCachesBothAnswers) {
  const ArchiveFile archive;
  KivFs fs = archive.open();
  EXPECT_EQ(value_of(fs.lookup(root_ino, name("a"))).ino, dir_a.value());
  EXPECT_EQ(value_of(fs.lookup(root_ino, name("hello"))).ino, hello_ino.value());
  EXPECT_EQ(value_of(fs.lookup(root_ino, name("lnk"))).ino, link_ino.value());
  EXPECT_EQ(value_of(fs.lookup(dir_a, name("x"))).ino, x_ino.value());
  EXPECT_EQ(value_of(fs.lookup(dir_a, name("\xE9t\xE9"))).ino, ete.value());
  // Five different names cost one search each; the counter is what tells a cached answer from a
  // searched one in the checks below.
  EXPECT_EQ(fs.stats().name_searches, 5u);

  // A name of another directory, a prefix, "." and ".." are not children here.
  for (const std::string_view missing : {"x", "hell", "hello!", ".", "..", ""}) {
    EXPECT_EQ(errno_of(fs.lookup(root_ino, name(missing))), ENOENT) << missing;
  }
  // Taken after the misses above, so "hell" is already known as absent and "hello" as present. If
  // either repeat searched the directory again, the counter would move.
  const auto searches = fs.stats().name_searches;
  EXPECT_EQ(errno_of(fs.lookup(root_ino, name("hell"))), ENOENT);
  EXPECT_EQ(value_of(fs.lookup(root_ino, name("hello"))).ino, hello_ino.value());
  EXPECT_EQ(fs.stats().name_searches, searches);

  // A parent that is not a directory gives ENOTDIR, kept apart from the ENOENT of a name missing
  // in a real directory.
  EXPECT_EQ(errno_of(fs.lookup(hello_ino, name("x"))), ENOTDIR);
  EXPECT_EQ(errno_of(fs.lookup(link_ino, name("x"))), ENOTDIR);
}

TEST(KivFs, AttributesComeFromTheirCache) {
  const ArchiveFile archive;
  KivFs fs = archive.open();
  value_of(fs.lookup(root_ino, name("hello")));
  value_of(fs.getattr(hello_ino));
  value_of(fs.lookup(root_ino, name("hello")));
  // The first lookup builds the attributes of "hello"; getattr and the second lookup reuse them.
  // The root adds no build, since its attributes do not come from an entry.
  EXPECT_EQ(fs.stats().attr_builds, 1u);
  value_of(fs.getattr(root_ino));
  EXPECT_EQ(fs.stats().attr_builds, 1u);
}

TEST(KivFs, ListsWithOffsetsThatResume) {
  const ArchiveFile archive;
  KivFs fs = archive.open();
  // A record's offset is its position plus one, that is, the position of the record after it: "."
  // at position 0 carries 1 and "lnk" at position 4 carries 5. Both dot records of the root name
  // inode 1.
  const std::vector<Listed> root = {{".", 1, 1, EntryType::Dir},
                                    {"..", 1, 2, EntryType::Dir},
                                    {"a", 2, 3, EntryType::Dir},
                                    {"hello", 3, 4, EntryType::File},
                                    {"lnk", 4, 5, EntryType::Link}};
  EXPECT_EQ(list(fs, root_ino, 0), root);
  // Each record's offset resumes right after it, one record at a time too.
  for (std::size_t i = 0; i < root.size(); ++i) {
    const auto rest = list(fs, root_ino, root[i].offset);
    EXPECT_EQ(rest, std::vector<Listed>(root.begin() + static_cast<std::ptrdiff_t>(i) + 1, root.end()));
  }
  std::vector<Listed> one_by_one;
  for (std::int64_t offset = 0;;) {
    const auto got = list(fs, root_ino, offset, 1);
    if (got.empty()) break;
    // Stops the loop with a failure if an offset ever failed to move forward, which would
    // otherwise list the same record without end.
    ASSERT_LT(one_by_one.size(), root.size());
    one_by_one.push_back(got[0]);
    offset = got[0].offset;
  }
  EXPECT_EQ(one_by_one, root);
  // An offset past the last record is an ordinary end of listing, not an error.
  EXPECT_TRUE(list(fs, root_ino, 99).empty());

  // Here "." is the directory itself and ".." the root. Names are ordered by unsigned byte, so
  // 0xE9 comes after 'x' (0x78).
  const std::vector<Listed> a = {{".", 2, 1, EntryType::Dir},
                                 {"..", 1, 2, EntryType::Dir},
                                 {"x", 5, 3, EntryType::File},
                                 {"\xE9t\xE9", 6, 4, EntryType::File}};
  // Read before the listing, so the check below covers both the listing and the two lookups after
  // it: none of them may add a search.
  const auto searches = fs.stats().name_searches;
  EXPECT_EQ(list(fs, dir_a, 0), a);
  // The listing filled the name cache.
  EXPECT_EQ(value_of(fs.lookup(dir_a, name("x"))).ino, x_ino.value());
  EXPECT_EQ(value_of(fs.lookup(dir_a, name("\xE9t\xE9"))).ino, ete.value());
  EXPECT_EQ(fs.stats().name_searches, searches);

  EXPECT_EQ(errno_of(fs.readdir(hello_ino, 0, [](const DirRecord&) { return true; })), ENOTDIR);
  EXPECT_EQ(errno_of(fs.readdir(root_ino, -1, [](const DirRecord&) { return true; })), EINVAL);
  EXPECT_EQ(errno_of(fs.opendir(hello_ino)), ENOTDIR);
  EXPECT_EQ(errno_of(fs.opendir(link_ino)), ENOTDIR);
  EXPECT_EQ(errno_of(fs.opendir(root_ino)), 0);
  EXPECT_EQ(errno_of(fs.opendir(dir_a)), 0);
}

TEST(KivFs, EmptyDirectoryListsDotAndDotDot) {
  auto entries = kiv_entries();
  // Field b is the number of children. The former children stay in the pack as entries 3 and 4,
  // but no directory's range covers them any more, so the lookup of "x" must miss.
  entries[0].b = 0;  // "a" has no children
  const ArchiveFile archive(entries);
  KivFs fs = archive.open();
  EXPECT_EQ(list(fs, dir_a, 0), (std::vector<Listed>{{".", 2, 1, EntryType::Dir}, {"..", 1, 2, EntryType::Dir}}));
  EXPECT_EQ(errno_of(fs.lookup(dir_a, name("x"))), ENOENT);
}

TEST(KivFs, NamesTheKernelRefusesAreLeftOutOfListings) {
  auto entries = kiv_entries();
  entries[3].name = "";     // "a/x" without a name
  entries[4].name = "/nk";  // a name with a slash
  const ArchiveFile archive(entries);
  KivFs fs = archive.open();
  // Both children are dropped without an error, and the dot records remain: one bad name does not
  // make the directory unlistable.
  EXPECT_EQ(list(fs, dir_a, 0), (std::vector<Listed>{{".", 2, 1, EntryType::Dir}, {"..", 1, 2, EntryType::Dir}}));
}

TEST(KivFs, OpenReadRelease) {
  const ArchiveFile archive;
  KivFs fs = archive.open();
  EXPECT_EQ(errno_of(fs.open(hello_ino)), 0);
  EXPECT_EQ(errno_of(fs.open(hello_ino)), 0);
  // Two opens of one inode share a single entry in the table of open files, which counts its
  // opens; it takes two releases to remove it.
  EXPECT_EQ(fs.open_file_count(), 1u);
  EXPECT_EQ(text(value_of(fs.read(hello_ino, 0, 4096))), "hello");
  EXPECT_EQ(text(value_of(fs.read(hello_ino, 1, 3))), "ell");
  // Offset 5 is exactly the end of "hello". Reading at or past the end gives an empty slice, as a
  // read at end of file should, while a negative offset is an error.
  EXPECT_EQ(text(value_of(fs.read(hello_ino, 5, 10))), "");
  EXPECT_EQ(text(value_of(fs.read(hello_ino, 1000, 10))), "");
  EXPECT_EQ(errno_of(fs.read(hello_ino, -1, 10)), EINVAL);
  EXPECT_EQ(errno_of(fs.release(hello_ino)), 0);
  EXPECT_EQ(text(value_of(fs.read(hello_ino, 0, 2))), "he");  // still open once
  EXPECT_EQ(errno_of(fs.release(hello_ino)), 0);
  EXPECT_EQ(fs.open_file_count(), 0u);
  // With both opens released, one release too many gives ENOENT and a read gives EBADF: reading
  // needs an earlier open.
  EXPECT_EQ(errno_of(fs.release(hello_ino)), ENOENT);
  EXPECT_EQ(errno_of(fs.read(hello_ino, 0, 10)), EBADF);

  EXPECT_EQ(errno_of(fs.open(x_ino)), 0);
  EXPECT_EQ(text(value_of(fs.read(x_ino, 0, 10))), "");
  EXPECT_EQ(errno_of(fs.open(ete)), 0);
  EXPECT_EQ(text(value_of(fs.read(ete, 0, 10))), "abc");

  EXPECT_EQ(errno_of(fs.open(root_ino)), EISDIR);
  EXPECT_EQ(errno_of(fs.open(dir_a)), EISDIR);
  // A link is not opened as a file; its target is read through readlink.
  EXPECT_EQ(errno_of(fs.open(link_ino)), ENOENT);
  EXPECT_EQ(errno_of(fs.open(Ino::from(7))), EIO);
}

TEST(KivFs, Readlink) {
  const ArchiveFile archive;
  KivFs fs = archive.open();
  const auto target = value_of(fs.readlink(link_ino));
  // The target comes back as raw bytes without a terminating zero, so its length is exactly that
  // of "hello".
  EXPECT_EQ(std::string(target.begin(), target.end()), "hello");
  EXPECT_EQ(errno_of(fs.readlink(root_ino)), ENOLINK);
  EXPECT_EQ(errno_of(fs.readlink(hello_ino)), ENOLINK);
  EXPECT_EQ(errno_of(fs.readlink(dir_a)), ENOLINK);
}

TEST(KivFs, MissingContentPackOpensWithEnomedium) {
  const ArchiveFile archive(kiv_entries(), std::nullopt, "a.kivvmrc");
  KivFs fs = archive.open();
  EXPECT_EQ(errno_of(fs.open(hello_ino)), ENOMEDIUM);
  // The failed open must leave nothing behind in the table, since no release follows it. Names and
  // attributes come from the directory pack, so the checks below still succeed.
  EXPECT_EQ(fs.open_file_count(), 0u);
  EXPECT_EQ(value_of(fs.getattr(hello_ino)).size, 5u);
  EXPECT_EQ(value_of(fs.lookup(root_ino, name("hello"))).ino, hello_ino.value());
}

TEST(KivFs, DamagedClusterFailsItsReadsOnly) {
  // These are the cluster's three blobs run together, compressed and then cut in half, so the
  // cluster cannot be decompressed in full.
  Buf stored = reader_fixtures::compress(CompressionType::Zstd, bytes("helloabc"));
  stored.resize(stored.size() / 2);
  const ArchiveFile archive(kiv_entries(), stored);
  KivFs fs = archive.open();
  // Opening does not decompress the cluster, so the damage first shows in the read. The read is
  // repeated to check that a failure is not remembered as a usable result.
  EXPECT_EQ(errno_of(fs.open(hello_ino)), 0);
  EXPECT_EQ(errno_of(fs.read(hello_ino, 0, 4096)), EIO);
  EXPECT_EQ(errno_of(fs.read(hello_ino, 0, 4096)), EIO);
  EXPECT_EQ(errno_of(fs.release(hello_ino)), 0);
  EXPECT_EQ(value_of(fs.getattr(hello_ino)).size, 5u);
  EXPECT_EQ(list(fs, root_ino, 0).size(), 5u);
}

TEST(KivFs, DamagedRecordsAreAnsweredWithEio) {
  auto entries = kiv_entries();
  entries[1].type = 3;  // "hello" of no kind
  // The children of "a" start at entry 3, so nine of them would run to entry 12 where the pack has
  // five entries.
  entries[0].b = 9;     // "a" claims children past the entries
  const ArchiveFile archive(entries);
  KivFs fs = archive.open();
  EXPECT_EQ(errno_of(fs.getattr(hello_ino)), EIO);
  EXPECT_EQ(errno_of(fs.open(hello_ino)), EIO);
  EXPECT_EQ(errno_of(fs.readlink(hello_ino)), EIO);
  // The name exists but its record cannot be turned into attributes, so the answer is EIO and not
  // ENOENT, which would claim the file is absent.
  EXPECT_EQ(errno_of(fs.lookup(root_ino, name("hello"))), EIO);
  EXPECT_EQ(errno_of(fs.lookup(dir_a, name("x"))), EIO);
  EXPECT_EQ(errno_of(fs.opendir(dir_a)), EIO);
  EXPECT_EQ(errno_of(fs.readdir(dir_a, 0, [](const DirRecord&) { return true; })), EIO);
  // The rest is served.
  EXPECT_EQ(value_of(fs.getattr(link_ino)).size, 5u);
}

TEST(KivFsEntryReader, VariantIdPastTheKindsIsRefused) {
  auto entries = kiv_entries();
  entries[1].type = 3;
  const ArchiveFile archive(entries);
  const Kiv kiv = Kiv::open(archive.path);
  const libkiv::kiv_fs::EntryReader reader(kiv.properties());
  // Entry index 1 is "hello", the record just damaged; the filesystem shows the same entry as
  // inode 3.
  const velmor::bases::types::EntryIdx hello(1);
  // Each reading gets its own lambda so that error_of can catch its error separately. All five
  // depend on the entry's kind and must refuse it with the same message.
  const std::vector<std::function<void()>> reads = {
      [&] { reader.light_file(hello); },  [&] { reader.light_dir(hello); }, [&] { reader.link_target(hello); },
      [&] { reader.common_path(hello); }, [&] { reader.attr(hello); },
  };
  for (const auto& read : reads) {
    const auto e = reader_fixtures::error_of(read);
    EXPECT_EQ(e.debug(), "Kind: Other(\"Invalid variant id\")\n");
  }
  // The parent is no kind reading: entry 3 lies in "a" (parent value 1), entry 1 in the root.
  EXPECT_EQ(reader.parent(velmor::bases::types::EntryIdx(3)), velmor::bases::types::EntryIdx(0));
  // An entry of the root has no parent entry, since the root itself is not stored as one.
  EXPECT_EQ(reader.parent(hello), std::nullopt);
}

}  // namespace
