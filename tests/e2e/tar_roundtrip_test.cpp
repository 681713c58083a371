// Archives made by tar2kiv from tar fixtures and from a real tree, opened through libkiv and
// compared with the tar entry by entry: paths, kinds, rights, owner, group, mtime, sizes, link
// targets and file bytes. The expected side is read from the tar by tar_expect.py.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/kiv_walk.hpp"
#include "test_support/shell.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using kiv_test::TempDir;

using kiv_test::shell_quote;

using kiv_test::run_shell;

// A final newline adds no empty last element, so "a\nb\n" gives {"a", "b"} and empty text gives no
// lines, while a blank line in the middle is kept as an empty string.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    // For a last line without a newline, `end` is npos and the count comes out huge; substr cuts
    // it down to what is left of the text.
    out.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The CRC-32 of zip and gzip (reflected 0xEDB88320), as Python's zlib.crc32 computes it.
std::uint32_t digest(const std::string& data) {
  // Built once, on the first call: entry i is the remainder of the single byte i after eight shift
  // steps, which lets the loop below take a whole byte at a time.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The register starts with all bits set and is inverted at the end, so empty data gives 0 and an
  // empty file is listed with 00000000.
  std::uint32_t c = 0xFFFFFFFFu;
  for (const unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The archive's entries in tar_expect.py's form, sorted.
std::vector<std::string> archive_listing(const fs::path& archive) {
  const auto kiv = libkiv::kiv::Kiv::open(archive);
  std::vector<std::string> out;
  for (const auto& e : kiv_walk::walk(kiv)) {
    // Indexed by the numeric value of the entry's type, so the order here must follow the
    // enumerators of EntryType.
    static const char* kinds[] = {"file", "dir", "link"};
    // Wide enough for the longest case: a tab and four letters, then four times a tab and 20
    // digits, 89 characters and the terminator. The path has no such bound and is therefore joined
    // as a string.
    char head[256];
    std::snprintf(head, sizeof head, "\t%s\t%llo\t%llu\t%llu\t%llu", kinds[static_cast<int>(e.type)],
                  static_cast<unsigned long long>(e.rights), static_cast<unsigned long long>(e.owner),
                  static_cast<unsigned long long>(e.group), static_cast<unsigned long long>(e.mtime));
    std::string line = e.path + head;
    if (e.type == kiv_walk::EntryType::File) {
      const std::string data = kiv_walk::read_content(kiv, *e.content);
      // The line below prints the recorded size, so this is where the bytes really read are held
      // against it. A mismatch is reported and the listing goes on.
      EXPECT_EQ(data.size(), e.size) << e.path;
      char tail[64];
      std::snprintf(tail, sizeof tail, "\t%llu\t%08x", static_cast<unsigned long long>(e.size), digest(data));
      line += tail;
    } else if (e.type == kiv_walk::EntryType::Link) {
      // Only links carry a target, and a directory's line ends after its mtime.
      line += "\t" + e.target;
    }
    out.push_back(std::move(line));
  }
  // expect_same uses set_difference, which needs both lists sorted by the same string order; the
  // script's lines have to arrive in that order too.
  std::sort(out.begin(), out.end());
  return out;
}

// The check is an EXPECT because ASSERT macros return without a value and cannot be used in a
// function that returns one. The callers that require a minimum number of lines stop there if the
// script yields too little.
std::vector<std::string> expected_listing(const fs::path& tar) {
  std::string out;
  EXPECT_EQ(run_shell("python3 " + shell_quote(std::string(E2E_DIR) + "/tar_expect.py") + " list " +
                          shell_quote(tar.string()),
                      &out),
            0);
  return lines(out);
}

// `format` goes into the command unquoted, so it must be a plain word such as "gnu".
void make_fixture(const fs::path& tar, const std::string& format) {
  ASSERT_EQ(run_shell("python3 " + shell_quote(std::string(E2E_DIR) + "/tar_expect.py") + " make " +
                      shell_quote(tar.string()) + " " + format),
            0);
}

// `options` is left unquoted on purpose of splitting: "-c lzma=2" has to reach the program as two
// arguments, and an empty string adds none. Both output streams are dropped, so only the status
// tells of a failure.
int convert(const fs::path& input, const fs::path& archive, const std::string& options) {
  return run_shell(std::string(TAR2KIV_BIN) + " " + shell_quote(input.string()) + " -o " +
                   shell_quote(archive.string()) + " " + options + " >/dev/null 2>&1");
}

// Both lists must be sorted. An entry with one differing field shows up twice, as a missing line
// and as an unexpected one. Repeated lines count: {a, b, b} against {a, b} reports one missing b.
// At most ten lines a side are printed, which keeps a wholly wrong archive of thousands of entries
// readable.
void expect_same(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  EXPECT_EQ(expected.size(), got.size());
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 10); ++i)
    ADD_FAILURE() << "missing: " << missing[i];
  for (std::size_t i = 0; i < std::min<std::size_t>(extra.size(), 10); ++i) ADD_FAILURE() << "unexpected: " << extra[i];
}

struct Mode {
  const char* name;
  const char* options;
  std::vector<const char*> files;  // written next to the archive "a.kiv"
};

// Every cluster compression in the default arrangement, and the three arrangements.
TEST(TarRoundTrip, EveryCompressionAndConcatMode) {
  const TempDir dir;
  const fs::path tar = dir.path / "fixture.tar";
  make_fixture(tar, "gnu");
  const auto expected = expected_listing(tar);
  // Guards against a fixture or listing that came out empty or cut short, which would leave the
  // comparisons below with little to compare.
  ASSERT_GT(expected.size(), 2500u);
  const std::vector<Mode> modes = {
      {"none", "-c none", {"a.kiv"}},
      {"lz4", "-c lz4", {"a.kiv"}},
      {"lzma", "-c lzma=2", {"a.kiv"}},
      {"zstd one file", "-c zstd", {"a.kiv"}},
      {"zstd two files", "--two-files", {"a.kiv", "a.kivvmrc"}},
      {"zstd multiple files", "--multiple-files", {"a.kiv", "a.kiv.vmrd", "a.kivvmrc"}},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    // Created and removed in each pass, so the check of the names sees only the files of the
    // current mode.
    const fs::path out_dir = dir.path / "out";
    fs::create_directory(out_dir);
    ASSERT_EQ(convert(tar, out_dir / "a.kiv", mode.options), 0);
    // Compares the whole directory, so a stray file fails as much as an absent one. The order
    // counts as well: "a.kiv.vmrd" stands before "a.kivvmrc" because '.' sorts before 'v'.
    EXPECT_EQ(kiv_test::names_in(out_dir), std::vector<std::string>(mode.files.begin(), mode.files.end()));
    expect_same(expected, archive_listing(out_dir / "a.kiv"));
    fs::remove_all(out_dir);
  }
}

// pax and ustar headers, and tars compressed with gzip, bzip2, xz and zstd.
TEST(TarRoundTrip, HeaderFormatsAndCompressedInputs) {
  const TempDir dir;
  std::vector<std::string> expected;
  // "pax" has to stay last: after the loop `expected` still holds the list of the last format, and
  // the compressed inputs below are made from pax.tar.
  for (const std::string format : {"ustar", "pax"}) {
    SCOPED_TRACE(format);
    const fs::path tar = dir.path / (format + ".tar");
    make_fixture(tar, format);
    ASSERT_EQ(convert(tar, dir.path / (format + ".kiv"), ""), 0);
    expected = expected_listing(tar);
    expect_same(expected, archive_listing(dir.path / (format + ".kiv")));
  }
  const fs::path tar = dir.path / "pax.tar";
  for (const std::string tool : {"gzip", "bzip2", "xz", "zstd -q"}) {
    SCOPED_TRACE(tool);
    // The name has no suffix, so nothing in it tells the converter which compression was used.
    // Each pass reuses it and packed.kiv, so from the second pass on the conversion must succeed
    // with an output already in place.
    const fs::path packed = dir.path / "packed";
    ASSERT_EQ(run_shell(tool + " -c " + shell_quote(tar.string()) + " > " + shell_quote(packed.string())), 0);
    ASSERT_EQ(convert(packed, dir.path / "packed.kiv", "-c lz4"), 0);
    expect_same(expected, archive_listing(dir.path / "packed.kiv"));
  }
}

// A real tree archived by the system's tar: the sources of this repository.
TEST(TarRoundTrip, RealTree) {
  const TempDir dir;
  const fs::path tar = dir.path / "tree.tar";
  ASSERT_EQ(run_shell("tar -cf " + shell_quote(tar.string()) + " -C " + shell_quote(SOURCE_TREE) +
                      " --exclude='./build*' --exclude=./.git ./velmor ./libkiv ./tests"),
            0);
  ASSERT_EQ(convert(tar, dir.path / "tree.kiv", ""), 0);
  // Read from the tar and not from the source tree, so a source file changed after the tar was
  // made cannot cause a difference.
  const auto expected = expected_listing(tar);
  ASSERT_GT(expected.size(), 100u);
  expect_same(expected, archive_listing(dir.path / "tree.kiv"));
}

// A second file of one path ends the conversion; nothing is left under the output name.
// Runs tar2kiv on `tar`; returns its status and fills `err` with its standard error.
int convert_with_errors(const fs::path& tar, const fs::path& archive, std::string& err) {
  // The order of the redirections matters: standard error is first pointed at the captured output,
  // then standard output alone is discarded. Swapped, both would be lost and `err` would stay
  // empty.
  return run_shell(std::string(TAR2KIV_BIN) + " " + shell_quote(tar.string()) + " -o " + shell_quote(archive.string()) +
                       " 2>&1 >/dev/null",
                   &err);
}

TEST(TarRoundTrip, LaterMembersReplaceEarlierOnesWithAWarning) {
  const TempDir dir;
  // GNU tar appending a changed file, and Python's tarfile listing paths again: a file, a
  // directory that keeps its children, a link over a file and a file over an empty directory.
  ASSERT_EQ(run_shell("cd " + shell_quote(dir.path.string()) +
                      " && echo one > f && tar -cf appended.tar f && echo two > f && tar -rf appended.tar f"),
            0);
  // The script sits inside double quotes of the shell, so its text must do without double quotes,
  // dollar signs, backticks and backslashes; Python's single quotes pass through unchanged.
  ASSERT_EQ(run_shell("cd " + shell_quote(dir.path.string()) +
                      " && python3 -c \""
                      R"(
import io, tarfile
def add(t, name, kind=tarfile.REGTYPE, data=b'', mode=0o644, link=''):
    i = tarfile.TarInfo(name); i.type, i.mode, i.linkname, i.size = kind, mode, link, len(data)
    t.addfile(i, io.BytesIO(data))
with tarfile.open('listed.tar', 'w') as t:
    add(t, 'd', tarfile.DIRTYPE, mode=0o755)
    add(t, 'd/x', data=b'kept')
    add(t, 'p', data=b'first')
    add(t, 'l', data=b'a file first')
    add(t, 'e', tarfile.DIRTYPE)
    add(t, 'd', tarfile.DIRTYPE, mode=0o700)
    add(t, 'p', data=b'second')
    add(t, 'l', tarfile.SYMTYPE, link='p')
    add(t, 'e', data=b'over an empty directory')
)"
                      "\""),
            0);
  // Warnings are expected in the order in which the repeated members come in the tar, one for each
  // replacement. `d/x` is listed once and has none, although its directory is listed again.
  const struct {
    const char* tar;
    std::vector<std::string> warnings;
  } cases[] = {
      {"appended.tar", {"Warning: f: replaces the earlier entry of the same path"}},
      {"listed.tar",
       {"Warning: d: replaces the earlier entry of the same path",
        "Warning: p: replaces the earlier entry of the same path",
        "Warning: l: replaces the earlier entry of the same path",
        "Warning: e: replaces the earlier entry of the same path"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tar);
    const fs::path archive = dir.path / "out.kiv";
    std::string err;
    ASSERT_EQ(convert_with_errors(dir.path / c.tar, archive, err), 0) << err;
    EXPECT_EQ(lines(err), c.warnings);
    // In appended.tar both versions of `f` are four bytes long, "one\n" and "two\n", so the size
    // cannot tell them apart but the digest can.
    expect_same(expected_listing(dir.path / c.tar), archive_listing(archive));
  }
  // listed.tar, converted last: the directory listed again has its later mode and its child.
  const auto kiv = libkiv::kiv::Kiv::open(dir.path / "out.kiv");
  // The first listing of `d` had mode 0755 and the second 0700, so this value can only come from
  // the later one.
  EXPECT_EQ(kiv_walk::find(kiv, {"d"})->rights, 0700u);
  EXPECT_EQ(kiv_walk::content_at(kiv, {"d", "x"}), "kept");
  EXPECT_EQ(kiv_walk::find(kiv, {"l"})->target, "p");
}

TEST(TarRoundTrip, PathsAMountCannotShowAreStoredWithAWarning) {
  const TempDir dir;
  // The limit applies to one component, so the 300 bytes stand alone under the directory `n`.
  const std::string long_name(300, 'n');
  ASSERT_EQ(run_shell("cd " + shell_quote(dir.path.string()) +
                      " && python3 -c \""
                      R"(
import io, tarfile
with tarfile.open('odd.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    for name in ('x/../y', 'n/)" +
                      long_name +
                      R"(', 'plain'):
        t.addfile(tarfile.TarInfo(name))
)"
                      "\""),
            0);
  std::string err;
  ASSERT_EQ(convert_with_errors(dir.path / "odd.tar", dir.path / "odd.kiv", err), 0) << err;
  // The whole output is compared, so `plain` must draw no warning. The parentheses around the
  // expected vector keep the commas in its braces from being taken as separators of macro
  // arguments.
  EXPECT_EQ(lines(err),
            (std::vector<std::string>{"Warning: x/../y: stored with a \"..\" component, which a mount cannot show",
                                      "Warning: n/" + long_name +
                                          ": stored with a name of 300 bytes, longer than the 255 a mount can show"}));
  const auto kiv = libkiv::kiv::Kiv::open(dir.path / "odd.kiv");
  // The ".." is looked up as an ordinary name: the path was stored as three components and not
  // folded into `y`.
  EXPECT_TRUE(kiv_walk::find(kiv, {"x", "..", "y"}).has_value());
  EXPECT_TRUE(kiv_walk::find(kiv, {"n", long_name}).has_value());
}

TEST(TarRoundTrip, APathOfAnyDepthConvertsAndReadsBack) {
  const TempDir dir;
  // The number is spliced into a Python expression, so the command stays short; a literal path of
  // 400 KB would exceed the 128 KiB that Linux allows for a single argument. Code that recursed
  // once per level would need 200000 nested calls here.
  constexpr int depth = 200000;
  // One pax path of 400 KB.
  ASSERT_EQ(run_shell("cd " + shell_quote(dir.path.string()) +
                      " && python3 -c \""
                      R"(
import io, tarfile
with tarfile.open('deep.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    i = tarfile.TarInfo('d/' * )" +
                      std::to_string(depth) +
                      R"( + 'leaf'); data = b'at the bottom'; i.size = len(data)
    t.addfile(i, io.BytesIO(data))
)"
                      "\""),
            0);
  std::string err;
  ASSERT_EQ(convert_with_errors(dir.path / "deep.tar", dir.path / "deep.kiv", err), 0) << err;
  // No warning about length is due: the path as a whole has 400004 bytes, but its longest
  // component is the four of `leaf`.
  EXPECT_EQ(err, "");
  const auto kiv = libkiv::kiv::Kiv::open(dir.path / "deep.kiv");
  // Only the leaf is looked up. A listing with the full path of every directory would take about
  // 40 GB, since the paths grow by two bytes a level over 200000 levels.
  EXPECT_EQ(kiv_walk::content_at(kiv, kiv_walk::nested(depth, "leaf")), "at the bottom");
}

}  // namespace
