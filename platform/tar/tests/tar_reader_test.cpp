// The tar reader against archives made by Python's tarfile and GNU tar.
#include "platform/tar/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support/input_files.hpp"
#include "test_support/temp_dir.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using platform::tar::Member;
using platform::tar::TarReader;
using platform_test::Bytes;

struct Read {
  std::string path;
  std::string link;
  char type;
  bool ustar;
  std::string name_field;
  std::uint64_t mode, uid, gid, mtime;
  Bytes data;
};

std::vector<Read> read_all(const Bytes& tar, std::size_t piece = SIZE_MAX) {
  platform_test::BytesReader input(tar, piece);
  TarReader reader(input);
  std::vector<Read> out;
  while (const Member* m = reader.next()) {
    Read r{m->path,   m->link_path, m->type(), m->is_ustar(),     std::string(m->name_field()),
           m->mode(), m->uid(),     m->gid(),  m->header_mtime(), reader.read_all_data()};
    EXPECT_EQ(r.data.size(), m->size) << m->path;
    out.push_back(std::move(r));
  }
  return out;
}

// Runs a Python snippet in a fresh directory; it writes a.tar there.
Bytes python_tar(const std::string& body) {
  kiv_test::TempDir dir;
  platform_test::write_file(dir / "make.py", "import io, os, tarfile\n" + body);
  platform_test::shell("cd " + dir.path.string() + " && python3 make.py");
  return platform_test::read_file(dir / "a.tar");
}

const char* python_members = R"PY(
def add(t, name, data=b'', **kw):
    info = tarfile.TarInfo(name)
    for k, v in kw.items():
        setattr(info, k, v)
    info.size = len(data)
    t.addfile(info, io.BytesIO(data))
def members(t):
    add(t, 'dir', type=tarfile.DIRTYPE, mode=0o755, mtime=1700000000)
    add(t, 'dir/file.txt', b'hello\n' * 1000, mode=0o644, uid=1000, gid=100, mtime=1600000000)
    add(t, 'dir/' + 'long' * 40 + '.txt', b'x', mode=0o600)
    add(t, 'dir/link', type=tarfile.SYMTYPE, linkname='../' + 'target' * 30)
    add(t, 'dir/hard', type=tarfile.LNKTYPE, linkname='dir/file.txt')
    add(t, 'empty', b'')
    add(t, 'odd', b'y' * 513)
)PY";

// A tar in `format` (a tarfile format name) holding what the Python lines `adds` add to `t`;
// `open_args` go on to tarfile.open.
Bytes tar_of(const std::string& format, const std::string& adds, const std::string& open_args = "") {
  std::string indented;
  for (std::size_t at = 0; at < adds.size();) {
    const std::size_t end = std::min(adds.find('\n', at), adds.size());
    indented += "    " + adds.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return python_tar(std::string(python_members) + "with tarfile.open('a.tar', 'w', format=tarfile." + format +
                    open_args + ") as t:\n" + indented);
}

// Writes the checksum of the header at `at` as GNU tar does: six octal digits, a NUL and a space.
// `signed_bytes` sums the bytes as signed chars, as some old writers did.
void reseal(Bytes& tar, std::size_t at = 0, bool signed_bytes = false) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < 512; ++i) {
    const std::uint8_t b = tar[at + i];
    sum += (i >= 148 && i < 156) ? ' ' : signed_bytes ? static_cast<std::int8_t>(b) : b;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06llo", static_cast<unsigned long long>(sum));
  std::copy_n(digits, 7, tar.begin() + static_cast<std::ptrdiff_t>(at + 148));
  tar[at + 155] = ' ';
}

// The one member of `tar`.
Read only_member(const Bytes& tar) {
  auto got = read_all(tar);
  EXPECT_EQ(got.size(), 1u);
  return std::move(got.at(0));
}

TEST(TarReader, ReadsGnuAndPaxArchivesOfPythonTarfile) {
  for (const char* format : {"GNU_FORMAT", "PAX_FORMAT"}) {
    SCOPED_TRACE(format);
    const Bytes tar = tar_of(format, "members(t)");
    for (std::size_t piece : {SIZE_MAX, std::size_t{7}}) {
      const auto got = read_all(tar, piece);
      ASSERT_EQ(got.size(), 7u);
      EXPECT_EQ(got[0].path, "dir/");
      EXPECT_EQ(got[0].type, '5');
      EXPECT_EQ(got[0].mode, 0755u);
      EXPECT_EQ(got[0].mtime, 1700000000u);
      EXPECT_EQ(got[1].path, "dir/file.txt");
      EXPECT_EQ(got[1].data.size(), 6000u);
      EXPECT_EQ(got[1].uid, 1000u);
      EXPECT_EQ(got[1].gid, 100u);
      std::string long_name = "dir/";
      for (int i = 0; i < 40; ++i) long_name += "long";
      EXPECT_EQ(got[2].path, long_name + ".txt");
      EXPECT_EQ(got[2].data, Bytes{'x'});
      EXPECT_EQ(got[3].type, '2');
      std::string target = "../";
      for (int i = 0; i < 30; ++i) target += "target";
      EXPECT_EQ(got[3].link, target);
      EXPECT_EQ(got[4].type, '1');
      EXPECT_EQ(got[4].link, "dir/file.txt");
      EXPECT_TRUE(got[5].data.empty());
      EXPECT_EQ(got[6].data, Bytes(513, 'y'));
      EXPECT_EQ(got[6].ustar, std::string(format) == "PAX_FORMAT");
    }
  }
}

TEST(TarReader, UstarUsesThePrefixField) {
  const Read m = only_member(tar_of("USTAR_FORMAT", "add(t, 'p' * 120 + '/name.txt', b'z')"));
  EXPECT_EQ(m.path, std::string(120, 'p') + "/name.txt");
  EXPECT_EQ(m.name_field, "name.txt");
  EXPECT_TRUE(m.ustar);
}

TEST(TarReader, PaxRecordsOverrideTheHeaderAndGlobalRecordsLast) {
  const Bytes tar = tar_of(
      "PAX_FORMAT",
      R"PY(add(t, 'a', b'1', uid=5, gid=6, mtime=100, pax_headers={'uid': '3000000000', 'gid': '4000000000', 'mtime': '1234.5'})
add(t, 'b', b'2', uid=7, pax_headers={'uid': 'not-a-number'}))PY",
      ", pax_headers={'comment': 'global'}");
  platform_test::BytesReader input(tar);
  TarReader reader(input);
  const Member* a = reader.next();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->path, "a");
  EXPECT_EQ(a->uid(), 3000000000u);
  EXPECT_EQ(a->gid(), 4000000000u);
  EXPECT_EQ(a->header_mtime(), 100u);
  EXPECT_EQ(a->pax_mtime(), "1234.5");
  EXPECT_EQ(a->pax.at("comment"), "global");
  const Member* b = reader.next();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->uid(), 7u);
  EXPECT_EQ(b->pax.at("comment"), "global");
  EXPECT_FALSE(b->pax_mtime());
  EXPECT_EQ(reader.next(), nullptr);
}

TEST(TarReader, LargeIdsAndTimesInBase256) {
  const Read m = only_member(tar_of("GNU_FORMAT", "add(t, 'big', b'', uid=2**40, gid=2**33 + 5, mtime=2**36)"));
  EXPECT_EQ(m.uid, 1ull << 40);
  EXPECT_EQ(m.gid, (1ull << 33) + 5);
  EXPECT_EQ(m.mtime, 1ull << 36);
}

// Dates before 1970 are 0; a negative uid, gid or size is an error that names the member.
TEST(TarReader, NegativeNumbersInBase256) {
  Bytes tar = tar_of("GNU_FORMAT",
                     "add(t, 'old', b'', mtime=-1)\n"
                     "add(t, 'ancient', b'', mtime=-(2**62))\n"
                     "add(t, 'u', b'', uid=-5)\n"
                     "add(t, 'g', b'', gid=-7)");
  platform_test::BytesReader input(tar);
  TarReader reader(input);
  for (const char* name : {"old", "ancient"}) {
    const Member* m = reader.next();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->header_mtime(), 0u) << name;
    EXPECT_EQ(m->mtime(), 0u) << name;
  }
  const auto fails_naming = [](auto&& read, const std::string& text) {
    try {
      read();
      ADD_FAILURE() << text;
    } catch (const velmor::Error& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  const Member* u = reader.next();
  ASSERT_NE(u, nullptr);
  fails_naming([&] { (void)u->uid(); }, "negative uid field in the tar header of \"u\"");
  EXPECT_EQ(u->gid(), 0u);
  const Member* g = reader.next();
  ASSERT_NE(g, nullptr);
  fails_naming([&] { (void)g->gid(); }, "negative gid field in the tar header of \"g\"");

  // A negative size, with a valid checksum.
  Bytes sized = tar_of("GNU_FORMAT", "add(t, 's', b'')");
  std::fill(sized.begin() + 124, sized.begin() + 136, 0xFF);
  reseal(sized);
  platform_test::BytesReader sized_input(sized);
  TarReader sized_reader(sized_input);
  fails_naming([&] { sized_reader.next(); }, "negative size field in the tar header of \"s\" at offset 0");
}

// The pax "mtime" record replaces the header's time: whole seconds, 0 before 1970; one that is no
// number leaves the header's.
TEST(TarReader, PaxMtimeReplacesTheHeaderField) {
  const struct {
    const char* record;
    std::uint64_t mtime;
  } cases[] = {{"1234.5", 1234}, {"10413792000", 10413792000}, {"-1", 0}, {"-1.25", 0}, {"7.", 7}, {"12x", 100},
               {"", 100}};
  std::string body = std::string(python_members) + "with tarfile.open('a.tar', 'w', format=tarfile.PAX_FORMAT) as t:\n";
  for (const auto& c : cases) {
    body += "    add(t, 'm', b'', mtime=100, pax_headers={'mtime': '" + std::string(c.record) + "'})\n";
  }
  platform_test::BytesReader input(python_tar(body));
  TarReader reader(input);
  for (const auto& c : cases) {
    const Member* m = reader.next();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mtime(), c.mtime) << c.record;
  }
}

TEST(TarHeader, NumericFields) {
  const struct {
    std::vector<std::uint8_t> field;
    bool ok;
    std::uint64_t value;
  } cases[] = {
      {{'0', '0', '0', '0', '6', '4', '4', 0}, true, 0644},
      {{' ', ' ', '7', '5', '5', ' ', 0, 0}, true, 0755},
      {{0, 0, 0, 0, 0, 0, 0, 0}, true, 0},
      {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, true, 0},
      {{0x80, 0, 0, 0, 0, 0, 1, 2}, true, 0x102},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, false, 0},  // negative: is_negative_number
      {{0x80, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0},           // over 64 bits
      {{'1', '2', '8', 0, 0, 0, 0, 0}, false, 0},
      {{'1', ' ', '2', 0, 0, 0, 0, 0}, false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t v = 1;
    EXPECT_EQ(platform::tar::header::parse_number(c.field, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

Bytes simple_tar() { return tar_of("GNU_FORMAT", "members(t)"); }

TEST(TarReader, ChecksumsSignedOrUnsignedAreAcceptedAndABadOneIsNot) {
  Bytes tar = simple_tar();
  // A name byte above 127: the signed and the unsigned sums differ; store the signed one.
  tar[0] = 0xE9;
  reseal(tar, 0, true);
  EXPECT_EQ(read_all(tar)[0].path, "\xE9ir/");

  tar[1] ^= 1;
  try {
    read_all(tar);
    ADD_FAILURE() << "no error";
  } catch (const velmor::Error& e) {
    EXPECT_EQ(std::string(e.what()), "IO Error tar header checksum mismatch at offset 0");
  }
}

TEST(TarReader, TruncationAnywhereIsAnError) {
  const Bytes tar = simple_tar();
  std::size_t last = 0;  // the header of the last member, "odd" with 513 bytes of data
  while (std::string(tar.begin() + static_cast<std::ptrdiff_t>(last),
                     tar.begin() + static_cast<std::ptrdiff_t>(last) + 4) != std::string("odd\0", 4))
    last += 512;
  // Inside a header, inside member data, inside the padding after the last member's data.
  for (std::size_t cut : {std::size_t{100}, std::size_t{512 + 300}, std::size_t{512 + 1}, last + 512 + 513 + 100}) {
    Bytes t(tar.begin(), tar.begin() + static_cast<std::ptrdiff_t>(cut));
    bool failed = false;
    try {
      read_all(t);
    } catch (const velmor::Error& e) {
      failed = std::string(e.what()).find("unexpected end of the tar stream") != std::string::npos;
    }
    EXPECT_TRUE(failed) << "cut at " << cut;
  }
}

TEST(TarReader, EndsAtTheFirstZeroBlockOrAtAHeaderBoundary) {
  Bytes tar = simple_tar();
  const std::size_t members = read_all(tar).size();
  // Everything after the first zero block is ignored, even a valid member.
  Bytes with_more = tar;
  with_more.insert(with_more.end(), tar.begin(), tar.end());
  EXPECT_EQ(read_all(with_more).size(), members);
  // Without its end blocks the archive still ends where a header would start.
  while (tar.size() >= 512 && std::all_of(tar.end() - 512, tar.end(), [](std::uint8_t b) { return b == 0; }))
    tar.resize(tar.size() - 512);
  EXPECT_EQ(read_all(tar).size(), members);
}

TEST(TarReader, UnreadDataIsSkipped) {
  const Bytes tar = simple_tar();
  platform_test::BytesReader input(tar);
  TarReader reader(input);
  std::vector<std::string> paths;
  while (const Member* m = reader.next()) {
    paths.push_back(m->path);
    std::uint8_t some[3];
    reader.data().read(some);
  }
  EXPECT_EQ(paths.size(), 7u);
  EXPECT_EQ(paths.back(), "odd");
}

// A header may claim any size; memory follows the bytes that really arrive.
TEST(TarReader, AClaimedHugeSizeIsNotAllocated) {
  Bytes tar = tar_of("PAX_FORMAT", "add(t, 'huge', b'q' * 1000, pax_headers={'size': str(2**50)})");
  platform_test::BytesReader input(tar);
  TarReader reader(input);
  const Member* m = reader.next();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->size, 1ull << 50);
  EXPECT_THROW(reader.read_all_data(), velmor::Error);
}

TEST(TarReader, MalformedNumericFieldFailsWhenRead) {
  Bytes tar = simple_tar();
  tar[100] = 'x';  // mode of the first member; fix its checksum so only the field is wrong
  reseal(tar);
  platform_test::BytesReader input(tar);
  TarReader reader(input);
  const Member* m = reader.next();
  ASSERT_NE(m, nullptr);
  EXPECT_THROW(m->mode(), velmor::Error);
  EXPECT_EQ(m->uid(), 0u);
}

// GNU tar's sparse formats: the old GNU header with continuation blocks and the pax versions.
class SparseTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SparseTest, HolesReadAsZeros) {
  kiv_test::TempDir dir;
  // 30 data runs with holes between them, a hole at the start and one at the end.
  const std::string make =
      "cd " + dir.path.string() +
      " && mkdir in && truncate -s 40M in/sparse.bin"
      " && for i in $(seq 1 30); do printf 'run%03d' $i | dd of=in/sparse.bin bs=1 seek=$((i * 1000000 + i * 7)) "
      "conv=notrunc status=none; done"
      " && tar -C in --sparse " +
      std::string(GetParam()) + " -cf a.tar sparse.bin";
  platform_test::shell(make);
  const Bytes expected = platform_test::read_file(dir / "in/sparse.bin");
  const Bytes tar = platform_test::read_file(dir / "a.tar");
  ASSERT_LT(tar.size(), 2u << 20) << "the fixture is not sparse";
  const auto got = read_all(tar, 100000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "sparse.bin");
  EXPECT_TRUE(got[0].data == expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, SparseTest,
                         ::testing::Values("--format=gnu", "--format=pax --sparse-version=0.0",
                                           "--format=pax --sparse-version=0.1", "--format=pax --sparse-version=1.0"));

TEST(TarReader, SparseMapPastTheEndIsRefused) {
  // Format 0.1 with a map that runs beyond the real size.
  const Bytes tar =
      tar_of("PAX_FORMAT", "add(t, 's', b'abcd', pax_headers={'GNU.sparse.map': '8,4', 'GNU.sparse.size': '10'})");
  EXPECT_THROW(read_all(tar), velmor::Error);
}

}  // namespace

namespace {

// Hostile input: random byte changes (checksums fixed up so headers get parsed) end in an error or
// in members, never in a crash, a hang or an allocation of what a header claims.
TEST(TarReader, MutatedArchivesFailCleanly) {
  kiv_test::TempDir dir;
  platform_test::shell("cd " + dir.path.string() +
                       " && mkdir in && printf 'abc' > in/f && truncate -s 200K in/s && printf 'x' >> in/s"
                       " && ln -s f in/l && tar -C in --sparse --format=pax -cf pax.tar f s l"
                       " && tar -C in --sparse --format=gnu -cf gnu.tar f s l");
  std::uint32_t x = 12345;
  const auto rnd = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (const char* name : {"pax.tar", "gnu.tar"}) {
    const Bytes original = platform_test::read_file(dir / name);
    for (int round = 0; round < 1000; ++round) {
      Bytes tar = original;
      const std::size_t header = 512 * (rnd() % 8);
      for (int k = 0, n = 1 + static_cast<int>(rnd() % 4); k < n; ++k) {
        tar[header + rnd() % 512] = static_cast<std::uint8_t>(rnd());
      }
      if (rnd() % 2 == 0) reseal(tar, header);
      try {
        read_all(tar);
      } catch (const velmor::Error&) {
      }
    }
  }
}

}  // namespace
