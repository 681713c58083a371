// Tar members as archive entries: the type table, the old-style directory rule, hard links, pax and GNU
// records, sparse members and the paths that end a conversion. Fixtures come from Python's tarfile and
// GNU tar; the entries go to a recording sink.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "convert_support.hpp"
#include "sparse_source.hpp"
#include "tar_entry.hpp"
#include "velmor/creator/input_file.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using convert_test::ScratchDir;
namespace fs = std::filesystem;
using velmor::bases::types::Bytes;
using velmor::bases::types::ContentAddress;

class RecordingSink final : public tar2kiv::EntrySink {
 public:
  ContentAddress add_content(std::unique_ptr<velmor::creator::InputReader> content,
                             const velmor::creator::content_pack::ContentHash& hash) override {
    const auto* source = content.get();
    sources.push_back(dynamic_cast<const velmor::creator::MemoryInputReader*>(source) ? "memory"
                      : dynamic_cast<const velmor::creator::InputFile*>(source)       ? "file range"
                      : dynamic_cast<const tar2kiv::SparseSource*>(source)            ? "sparse"
                                                                                      : "other");
    Bytes data = content->read_to_end();
    EXPECT_EQ(data.size(), content->size());
    // The read-ahead thread hands over the data's own key.
    EXPECT_EQ(hash, velmor::creator::content_pack::hash_bytes(data));
    contents.push_back(std::move(data));
    return ContentAddress{velmor::bases::types::PackId(1),
                          velmor::bases::types::ContentIdx(static_cast<std::uint32_t>(contents.size() - 1))};
  }
  void add_entry(const tar2kiv::TarEntry& entry) override { entries.push_back(entry); }

  // "dir a", "link a -> t", "file a 'text' #content-index".
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& e : entries) {
      if (std::holds_alternative<libkiv::create::DirKind>(e.kind)) {
        out.push_back("dir " + e.path);
      } else if (const auto* l = std::get_if<libkiv::create::LinkKind>(&e.kind)) {
        out.push_back("link " + e.path + " -> " + l->target);
      } else {
        const auto& f = std::get<libkiv::create::FileKind>(e.kind);
        const Bytes& data = contents.at(f.content.content_id.value);
        EXPECT_EQ(f.size, data.size()) << e.path;
        out.push_back("file " + e.path + " '" + std::string(data.begin(), data.end()) + "' #" +
                      std::to_string(f.content.content_id.value));
      }
    }
    return out;
  }

  std::vector<tar2kiv::TarEntry> entries;
  std::vector<Bytes> contents;
  std::vector<std::string> sources;  // what each content came as
};

class Tar2kivMembers : public ScratchDir {
 protected:
  // Converts the tar file `name` of the scratch directory into the sink.
  void convert(const std::string& name, tar2kiv::LargeMembers large = {}) {
    const Bytes tar = convert_test::slurp_bytes(dir_ / name);
    velmor::bases::codec::SpanReader input(tar);
    platform::tar::TarReader reader(input);
    tar2kiv::MemberConverter(sink_, std::move(large)).convert_all(reader);
  }

  RecordingSink sink_;
};

// Python helpers shared by the fixtures.
const std::string prelude = R"(
import io, os, sys, tarfile
os.chdir(sys.argv[1])
def member(t, name, type=tarfile.REGTYPE, data=b'', link='', **fields):
    ti = tarfile.TarInfo(name)
    ti.type, ti.linkname, ti.size = type, link, len(data)
    for k, v in fields.items(): setattr(ti, k, v)
    t.addfile(ti, io.BytesIO(data) if data else None)
)";

TEST_F(Tar2kivMembers, UstarTypeTable) {
  python(prelude + R"(
with tarfile.open('t.tar', 'w', format=tarfile.USTAR_FORMAT) as t:
    member(t, '.', tarfile.DIRTYPE)
    member(t, 'd', tarfile.DIRTYPE, uid=10, gid=20, mode=0o750, mtime=100)
    member(t, './d//f.txt', data=b'hello', uid=1, gid=2, mode=0o4755, mtime=200)
    member(t, 'd/rel', tarfile.SYMTYPE, link='../x/./y')
    member(t, 'abs', tarfile.SYMTYPE, link='/etc/hosts')
    member(t, 'nolink', tarfile.SYMTYPE)
    member(t, 'h', tarfile.LNKTYPE, link='d/f.txt')
    member(t, 'h2', tarfile.LNKTYPE, link='./d//f.txt/')
    member(t, 'h3', tarfile.LNKTYPE, link='h')
    member(t, 'orphan', tarfile.LNKTYPE, link='missing')
    member(t, 'tolink', tarfile.LNKTYPE, link='abs')
    member(t, 'p', tarfile.FIFOTYPE)
    member(t, 'c', tarfile.CHRTYPE)
    member(t, 'b', tarfile.BLKTYPE)
    member(t, 'contig', tarfile.CONTTYPE, data=b'cc')
    member(t, 'odd', b'Z', data=b'zz')
    member(t, 'nul', b'\0', data=b'n')
    member(t, 'olddir/')
    member(t, 'x/..', tarfile.DIRTYPE)
    member(t, 'x/../y', data=b'y')
)");
  convert("t.tar");
  const std::vector<std::string> expected{
      "dir d",
      "file d/f.txt 'hello' #0",
      "link d/rel -> ../x/./y",
      "link abs -> /etc/hosts",
      // Hard links share the content of the file they name; with none to name they are empty.
      "file h 'hello' #0",
      "file h2 'hello' #0",
      "file h3 'hello' #0",
      "file orphan '' #1",
      "file tolink '' #2",
      "file p '' #3",
      "file c '' #4",
      "file b '' #5",
      "file contig 'cc' #6",
      "file odd 'zz' #7",
      "file nul 'n' #8",
      // A ustar header says what a member is, whatever its name.
      "file olddir '' #9",
      "file x/../y 'y' #10",
  };
  EXPECT_EQ(sink_.shown(), expected);

  const tar2kiv::TarEntry& dir = sink_.entries.at(0);
  EXPECT_EQ(dir.uid, 10u);
  EXPECT_EQ(dir.gid, 20u);
  EXPECT_EQ(dir.mode, 0750u);
  EXPECT_EQ(dir.mtime, 100u);
  const tar2kiv::TarEntry& file = sink_.entries.at(1);
  EXPECT_EQ(file.uid, 1u);
  EXPECT_EQ(file.gid, 2u);
  EXPECT_EQ(file.mode, 04755u);
  EXPECT_EQ(file.mtime, 200u);
}

TEST_F(Tar2kivMembers, OldStyleDirectoriesInGnuAndPrePosixHeaders) {
  python(prelude + R"(
with tarfile.open('gnu.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    member(t, 'olddir/', data=b'ignored')
    member(t, 'olddir/f', data=b'f')
    member(t, 'L' * 150 + '/', data=b'')
    member(t, 'd2/' + 'n' * 120, data=b'long')
    member(t, 'lnk', tarfile.SYMTYPE, link='t' * 130)
    member(t, 'hl/', tarfile.LNKTYPE, link='olddir/f')
# Pre-POSIX headers: no magic, no version.
with tarfile.open('v7.tar', 'w', format=tarfile.USTAR_FORMAT) as t:
    member(t, 'v7dir/')
    member(t, 'v7file', data=b'v')
raw = bytearray(open('v7.tar', 'rb').read())
for at in (0, 1024):
    raw[at + 257:at + 265] = bytes(8)
    raw[at + 148:at + 156] = b' ' * 8
    raw[at + 148:at + 156] = b'%06o\0 ' % sum(raw[at:at + 512])
open('v7.tar', 'wb').write(raw)
)");
  convert("gnu.tar");
  EXPECT_EQ(sink_.shown(), (std::vector<std::string>{
                               "dir olddir",
                               "file olddir/f 'f' #0",
                               // The long name counts, not the name field that holds its first 100 bytes.
                               "dir " + std::string(150, 'L'),
                               "file d2/" + std::string(120, 'n') + " 'long' #1",
                               "link lnk -> " + std::string(130, 't'),
                               "dir hl",
                           }));
  sink_ = RecordingSink{};
  convert("v7.tar");
  EXPECT_EQ(sink_.shown(), (std::vector<std::string>{"dir v7dir", "file v7file 'v' #0"}));
}

// What the common writers make of a long name cut right after a "/" and of dates before 1970 and past
// 2242 (base-256 header fields, negative ones included, and pax "mtime" records).
TEST_F(Tar2kivMembers, LongNamesAndFarDatesOfEveryWriter) {
  const std::string long_dir(99, 'd');
  const convert_test::Result made = sh("mkdir " + long_dir + " && echo data >" + long_dir +
                                       "/file.txt && echo old >old && touch -d @-1 old && "
                                       "echo far >far && touch -d '2300-01-01 UTC' far");
  ASSERT_EQ(made.status, 0) << made.err;
  python(prelude + R"(
d = 'd' * 99
for name, format in (('py-gnu.tar', tarfile.GNU_FORMAT), ('py-pax.tar', tarfile.PAX_FORMAT)):
    with tarfile.open(name, 'w', format=format) as t:
        member(t, d + '/file.txt', data=b'data\n', mtime=1700000000)
        member(t, 'old', data=b'old\n', mtime=-1)
        member(t, 'far', data=b'far\n', mtime=10413792000)
)");
  const std::string files = long_dir + "/file.txt old far";
  const struct {
    std::string writer;  // a command that writes t.tar, or a tar that Python wrote
    bool keeps_dates;    // the format holds both dates (bsdtar's GNU format clamps them)
  } cases[] = {
      {"tar --format=gnu -cf t.tar " + files, true},
      {"tar --format=oldgnu -cf t.tar " + files, true},
      {"tar --format=posix -cf t.tar " + files, true},
      {"bsdtar --format=pax -cf t.tar " + files, true},
      {"bsdtar --format=gnutar -cf t.tar " + files, false},
      {"busybox tar -cf t.tar " + files, true},
      {"cp py-gnu.tar t.tar", true},
      {"cp py-pax.tar t.tar", true},
  };
  for (const auto& c : cases) {
    const convert_test::Result wrote = sh(c.writer);
    if (wrote.status == 127) continue;  // the writer is not installed
    ASSERT_EQ(wrote.status, 0) << c.writer << "\n" << wrote.err;
    sink_ = RecordingSink{};
    convert("t.tar");
    EXPECT_EQ(sink_.shown(), (std::vector<std::string>{"file " + long_dir + "/file.txt 'data\n' #0",
                                                       "file old 'old\n' #1", "file far 'far\n' #2"}))
        << c.writer;
    if (!c.keeps_dates || sink_.entries.size() != 3) continue;
    EXPECT_EQ(sink_.entries[1].mtime, 0u) << c.writer;
    EXPECT_EQ(sink_.entries[2].mtime, 10413792000u) << c.writer;
  }
}

TEST_F(Tar2kivMembers, PaxRecordsAndGlobalHeaders) {
  python(prelude + R"(
with tarfile.open('pax.tar', 'w', format=tarfile.PAX_FORMAT, pax_headers={'comment': 'global'}) as t:
    member(t, 'p' * 150, data=b'long', uid=3000000, gid=4000000, mtime=1234.5)
    member(t, 'lnk', tarfile.SYMTYPE, link='q' * 150)
    member(t, 'caf\u00e9', data=b'utf8')
    member(t, 'big', data=b'b', pax_headers={'uid': '77', 'gid': 'not-a-number'}, gid=5)
)");
  convert("pax.tar");
  EXPECT_EQ(sink_.shown(), (std::vector<std::string>{
                               "file " + std::string(150, 'p') + " 'long' #0",
                               "link lnk -> " + std::string(150, 'q'),
                               "file caf\xc3\xa9 'utf8' #1",
                               "file big 'b' #2",
                           }));
  const tar2kiv::TarEntry& first = sink_.entries.at(0);
  EXPECT_EQ(first.uid, 3000000u);
  EXPECT_EQ(first.gid, 4000000u);
  // The pax record's whole seconds.
  EXPECT_EQ(first.mtime, 1234u);
  EXPECT_EQ(sink_.entries.at(3).uid, 77u);
  EXPECT_EQ(sink_.entries.at(3).gid, 5u);
}

TEST_F(Tar2kivMembers, SparseMembersHoldTheirWholeContent) {
  // A hole, three bytes, a hole: GNU tar stores it as an old GNU sparse member and as pax sparse 1.0.
  const convert_test::Result made =
      sh("truncate -s 5M s && printf abc | dd of=s bs=1 seek=1048576 conv=notrunc status=none && "
         "tar --sparse --format=gnu -cf gnu.tar s && tar --sparse --format=posix -cf pax.tar s");
  ASSERT_EQ(made.status, 0) << made.err;
  Bytes expected(5 << 20, 0);
  expected[1048576] = 'a', expected[1048577] = 'b', expected[1048578] = 'c';
  for (const char* name : {"gnu.tar", "pax.tar"}) {
    sink_ = RecordingSink{};
    convert(name);
    ASSERT_EQ(sink_.entries.size(), 1u) << name;
    EXPECT_EQ(sink_.entries[0].path, "s") << name;
    ASSERT_EQ(sink_.contents.size(), 1u) << name;
    EXPECT_TRUE(sink_.contents[0] == expected) << name;
    EXPECT_EQ(std::get<libkiv::create::FileKind>(sink_.entries[0].kind).size, 5u << 20) << name;
    // Below the large-member size, its holes are still made while it is read, not held.
    EXPECT_EQ(sink_.sources, std::vector<std::string>{"sparse"}) << name;
  }
}

TEST_F(Tar2kivMembers, MembersLargerThanTheReadAheadBudgetPassInOrder) {
  // 100 MiB of holes: more than the read-ahead holds, between small members.
  const convert_test::Result made =
      sh("echo a >a && truncate -s 100M big && echo z >z && tar --sparse --format=gnu -cf t.tar a big z big");
  ASSERT_EQ(made.status, 0) << made.err;
  convert("t.tar");
  ASSERT_EQ(sink_.entries.size(), 4u);
  EXPECT_EQ(sink_.entries[0].path, "a");
  EXPECT_EQ(std::get<libkiv::create::FileKind>(sink_.entries[1].kind).size, 100u << 20);
  EXPECT_EQ(sink_.entries[2].path, "z");
  EXPECT_EQ(sink_.contents.at(2), Bytes({'z', '\n'}));
  EXPECT_EQ(std::get<libkiv::create::FileKind>(sink_.entries[3].kind).size, 100u << 20);
}

// Members at the threshold or above never sit in memory whole: from the tar file they are ranges of
// it, from a stream their stored bytes wait in an unnamed file, and holes are made while reading.
TEST_F(Tar2kivMembers, LargeMembersAreFileRangesOrStagedAndHolesAreStreamed) {
  const convert_test::Result made =
      sh("head -c 5000000 /dev/urandom >plain && truncate -s 5M holes && printf abc | dd of=holes bs=1 seek=2097152 "
         "conv=notrunc status=none && printf xyz >>holes && echo small >small && "
         "tar --sparse --format=gnu -cf gnu.tar plain holes small && "
         "tar --sparse --format=posix -cf pax.tar plain holes small");
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes plain = convert_test::slurp_bytes(dir_ / "plain");
  const Bytes holes = convert_test::slurp_bytes(dir_ / "holes");
  for (const char* name : {"gnu.tar", "pax.tar"}) {
    for (const bool from_file : {true, false}) {
      SCOPED_TRACE(std::string(name) + (from_file ? " from the file" : " from a stream"));
      const fs::path staging = dir_ / "staging";
      fs::create_directory(staging);
      tar2kiv::LargeMembers large;
      if (from_file) {
        large.input_file =
            std::make_shared<const velmor::bases::io::File>(velmor::bases::io::File::open_read((dir_ / name).string()));
      }
      large.spill_dir = staging;
      large.threshold = 1u << 20;  // the content pack streams contents of 4 MiB or more too
      sink_ = RecordingSink{};
      convert(name, std::move(large));
      EXPECT_EQ(sink_.sources, (std::vector<std::string>{"file range", "sparse", "memory"}));
      ASSERT_EQ(sink_.contents.size(), 3u);
      EXPECT_TRUE(sink_.contents[0] == plain);
      EXPECT_TRUE(sink_.contents[1] == holes);
      EXPECT_EQ(sink_.contents[2], Bytes({'s', 'm', 'a', 'l', 'l', '\n'}));
      EXPECT_TRUE(fs::is_empty(staging));
      fs::remove(staging);
    }
  }
}

// A sparse member's content read in pieces, with seeks back to its start as the content pack does.
TEST(SparseSource, ReadsHolesAsZerosAcrossPiecesAndSeeks) {
  const Bytes stored{'a', 'b', 'c', 'd', 'e'};
  const std::vector<platform::tar::TarReader::Segment> segments{{2, 3}, {7, 0}, {9, 2}};
  tar2kiv::SparseSource source(std::make_unique<velmor::creator::MemoryInputReader>(stored), segments, 12);
  const Bytes expected{0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 'd', 'e', 0};
  for (const std::size_t piece : {1u, 2u, 5u, 64u}) {
    source.rewind();
    Bytes got;
    std::vector<std::uint8_t> buffer(piece);
    while (const std::size_t n = source.read(buffer)) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    EXPECT_EQ(got, expected) << piece;
  }
  source.seek(velmor::creator::Whence::Start, 3);
  std::vector<std::uint8_t> two(2);
  ASSERT_EQ(source.read(two), 2u);
  EXPECT_EQ(two, Bytes({'b', 'c'}));
  source.seek(velmor::creator::Whence::Start, 10);
  ASSERT_EQ(source.read(two), 1u);
  EXPECT_EQ(two[0], 'e');
  EXPECT_EQ(source.size(), 12u);
}

// Each is refused naming the member, its bytes escaped.
TEST_F(Tar2kivMembers, AbsoluteNonUtf8OrNulPathsEndTheConversion) {
  python(prelude + R"(
for name, bad, pax in (('abs.tar', '/etc/passwd', {}), ('bytes.tar', b'a/\xff'.decode('utf-8', 'surrogateescape'), {}),
                       ('nul.tar', 'x', {'path': 'a\0b'})):
    with tarfile.open(name, 'w', format=tarfile.GNU_FORMAT if not pax else tarfile.PAX_FORMAT, encoding='utf-8',
                      errors='surrogateescape') as t:
        member(t, 'first', data=b'1')
        member(t, bad, data=b'x', pax_headers=pax)
        member(t, 'after', data=b'2')
)");
  const struct {
    const char* tar;
    const char* error;
  } cases[] = {
      {"abs.tar", R"("/etc/passwd": the member's path is absolute; only relative paths are converted)"},
      {"bytes.tar", R"("a/\xFF": Entry path must be utf-8)"},
      {"nul.tar", R"("a\0b": Invalid path (the member's path holds a NUL byte))"},
  };
  for (const auto& c : cases) {
    sink_ = RecordingSink{};
    try {
      convert(c.tar);
      ADD_FAILURE() << c.tar;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.tar;
    }
    EXPECT_EQ(sink_.shown(), (std::vector<std::string>{"file first '1' #0"})) << c.tar;
  }
}

TEST_F(Tar2kivMembers, TruncatedMemberIsAnIoError) {
  // The header claims an exbibyte (a base-256 size); the stream ends after 10 bytes of data. Memory must
  // follow the bytes that arrive, not the claim.
  python(prelude + R"(
with tarfile.open('t.tar', 'w', format=tarfile.USTAR_FORMAT) as t:
    member(t, 'big', data=b'0123456789')
raw = bytearray(open('t.tar', 'rb').read()[:522])
raw[124:136] = b'\x80' + (1 << 60).to_bytes(11, 'big')
raw[148:156] = b' ' * 8
raw[148:156] = b'%06o\0 ' % sum(raw[:512])
open('t.tar', 'wb').write(raw)
)");
  // Read from the tar file, the claim runs past its end: the member is read as a stream, not as a range.
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from the file" : "from a stream");
    tar2kiv::LargeMembers large;
    if (from_file) {
      large.input_file = std::make_shared<const velmor::bases::io::File>(
          velmor::bases::io::File::open_read((dir_ / "t.tar").string()));
    }
    try {
      convert("t.tar", std::move(large));
      ADD_FAILURE();
    } catch (const velmor::Error& e) {
      EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::IoError>(e.kind())) << e.what();
      EXPECT_NE(std::string(e.what()).find("unexpected end of the tar stream"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(sink_.entries.empty());
  }
}

}  // namespace
