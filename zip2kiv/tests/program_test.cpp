// zip2kiv run as a program: zips made by Python's zipfile and by the zip command are converted, read
// back through libkiv and compared entry by entry; command-line and conversion errors give their
// statuses and leave no archive behind.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "test_support/man_lint.hpp"
#include "test_support/progress_frame.hpp"
#include "test_support/shell.hpp"
#include "test_support/kiv_walk.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kiv_walk::EntryType;

using kiv_test::TempDir;

// The initial -1 is not an exit status a program can give, so a Result that was never filled
// cannot pass for a success.
struct Result {
  int status = -1;
  std::string out;
};

// Runs a shell command and collects its standard output (and standard error, with 2>&1).
Result run(const std::string& command) {
  Result r;
  r.status = kiv_test::run_shell(command, &r.out);
  return r;
}

using kiv_test::shell_quote;

// The arguments are pasted in as shell text, so callers quote paths themselves. Standard input is
// empty, and error messages land in out, where the tests look for them.
Result zip2kiv(const std::string& args) { return run(std::string(ZIP2KIV_BIN) + " " + args + " 2>&1 </dev/null"); }

// ASSERT needs a function returning void, and it leaves only this helper: after a failure here the
// calling test goes on. An empty extra is left out, not passed as an empty argument.
void make_zip(const fs::path& out, const std::string& kind, const std::string& extra = "") {
  ASSERT_EQ(run("python3 " + shell_quote(std::string(ZIP2KIV_TEST_DIR) + "/make_zip.py") + " " + kind + " " +
                shell_quote(out.string()) + (extra.empty() ? "" : " " + shell_quote(extra)))
                .status,
            0);
}

std::map<std::string, kiv_walk::WalkedEntry> walk(const libkiv::kiv::Kiv& kiv) {
  std::map<std::string, kiv_walk::WalkedEntry> out;
  // emplace keeps the first of two entries with the same path, so a size check on this map counts
  // distinct paths.
  for (auto& e : kiv_walk::walk(kiv)) out.emplace(e.path, e);
  return out;
}

// A tm counts years from 1900 and months from 0, so 2024 and 5 become 124 and 4. timegm reads the
// fields as UTC, which makes the expected times independent of the machine's time zone.
std::uint64_t utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  return static_cast<std::uint64_t>(timegm(&tm));
}

// Each test gets a fresh fixture and with it a directory of its own, so tests can reuse short
// names such as a.zip without meeting each other's files.
class Zip2kiv : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path at(const std::string& name) const { return dir.path / name; }

  // Converts the zip `name`.zip into `name`.kiv; `prefix` goes before the program (a limit, a timeout).
  Result convert(const std::string& name, const std::string& options = "", const std::string& prefix = "") const {
    // No separator is added around options and prefix: options must begin with a space, as "
    // --two-files" does, and prefix must end in one, as "timeout 60 " does. ZIP2KIV_BIN has to be
    // a string literal, since it is joined to the next literal.
    return run(prefix + ZIP2KIV_BIN " " + shell_quote(at(name + ".zip").string()) + " -o " +
               shell_quote(at(name + ".kiv").string()) + options + " 2>&1 </dev/null");
  }
  // The zip make_zip.py makes of `kind`, converted and opened; a failed conversion fails the test.
  libkiv::kiv::Kiv converted(const std::string& kind, const std::string& extra = "",
                             const std::string& prefix = "") const {
    make_zip(at(kind + ".zip"), kind, extra);
    const Result r = convert(kind, "", prefix);
    // This function returns a value, so ASSERT cannot be used: a failed conversion is recorded
    // with its output, and the open below is still tried.
    EXPECT_EQ(r.status, 0) << r.out;
    return libkiv::kiv::Kiv::open(at(kind + ".kiv"));
  }
};

// The same zip is converted once with each compression, and the expectations do not depend on it:
// names, modes, times and contents must come out alike.
TEST_F(Zip2kiv, EveryMethodAndTheEntryRules) {
  make_zip(at("m.zip"), "methods");
  for (const char* compression : {"zstd", "lz4", "none"}) {
    SCOPED_TRACE(compression);
    const fs::path archive = at(std::string(compression) + ".kiv");
    const Result r =
        zip2kiv(shell_quote(at("m.zip").string()) + " -o " + shell_quote(archive.string()) + " -c " + compression);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto kiv = libkiv::kiv::Kiv::open(archive);
    const auto entries = walk(kiv);
    const auto content = [&](const std::string& path) {
      return kiv_walk::read_content(kiv, *entries.at(path).content);
    };
    // Python's zipfile serves as the independent reference: the expected bytes come from the same
    // zip through another reader, not from a copy kept in the test.
    const auto unzipped = [&](const std::string& name) {
      return run("python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' " +
                 shell_quote(at("m.zip").string()) + " " + shell_quote(name))
          .out;
    };
    // The seconds are even, so an MS-DOS time, which counts them in steps of two, can hold this
    // moment exactly.
    const std::uint64_t when = utc(2024, 5, 17, 12, 30, 44);

    struct Expect {
      std::string path;
      EntryType type;
      std::uint64_t rights;
      std::uint64_t mtime;
    };
    // Paths are those left after the name rules. The mode is compared whole, type bits included:
    // 040755 is the directory bit 040000 plus 0755, and 0100644 is the regular-file bit 0100000
    // plus 0644. The values 0444 and 0555 carry no type bits, so the type is checked in a column
    // of its own. The backslash in "dos-dir\\" stays part of the name, and the 0 of bad-date is
    // the last fallback of entry_mtime.
    const Expect expected[] = {
        {"dir", EntryType::Dir, 040755, when},
        {"dir/stored.txt", EntryType::File, 0100644, when},
        {"dir/deflated.txt", EntryType::File, 0100644, when},
        {"bzip2.txt", EntryType::File, 0100600, when},
        {"lzma.txt", EntryType::File, 0100755, when},
        {"deep/er/big.bin", EntryType::File, 0100644, when},
        {"dos-readonly.txt", EntryType::File, 0444, when},
        {"dos-dir\\", EntryType::Dir, 0555, when},
        {"bad-date", EntryType::File, 0100644, 0},
        {"a/../x", EntryType::File, 0100644, when},
        {"dot/name", EntryType::File, 0100644, when},
    };
    for (const Expect& e : expected) {
      // Stops before at(), which would throw on a missing path and hide which one was missing.
      ASSERT_TRUE(entries.count(e.path)) << e.path;
      const auto& got = entries.at(e.path);
      EXPECT_EQ(got.type, e.type) << e.path;
      EXPECT_EQ(got.rights, e.rights) << e.path;
      EXPECT_EQ(got.mtime, e.mtime) << e.path;
      EXPECT_EQ(got.owner, 0u);
      EXPECT_EQ(got.group, 0u);
    }
    for (const char* name : {"dir/stored.txt", "bzip2.txt", "lzma.txt", "deep/er/big.bin"}) {
      const std::string data = content(name);
      EXPECT_EQ(data.size(), entries.at(name).size) << name;
      // Compared inside EXPECT_TRUE so that a mismatch prints the name and not the two contents,
      // which may be large and binary.
      EXPECT_TRUE(data == unzipped(name)) << name;
    }
    EXPECT_EQ(content("a/../x"), "dotdot");
    // entry_path skips a name ending in "..", so this directory can only come from the path of
    // "a/../x", where ".." is kept as a name and not resolved to "x".
    EXPECT_EQ(entries.at("a/..").type, EntryType::Dir);
    // A stored entry and the same data deflated are one content.
    EXPECT_EQ(entries.at("dir/stored.txt").content, entries.at("dir/deflated.txt").content);
  }
}

TEST_F(Zip2kiv, ZipCommandTreeWithLinkAndExtendedTimestamps) {
  const auto kiv = converted("tree");
  const auto entries = walk(kiv);
  // Every entry's time, from its extended timestamp.
  std::map<std::string, std::uint64_t> mtimes;
  for (const auto& [path, e] : entries) mtimes[path] = e.mtime;
  const std::map<std::string, std::uint64_t> expected_mtimes = {{"t", 1600000004u},
                                                                {"t/sub", 1600000003u},
                                                                {"t/empty", 1600000002u},
                                                                {"t/sub/file.txt", 1600000001u},
                                                                {"t/link", 1600000005u}};
  // Comparing whole maps also proves that the archive holds these five paths and no others. The
  // odd seconds, such as 1600000001, could not come from an MS-DOS time, so the extended timestamp
  // must have been used.
  EXPECT_EQ(mtimes, expected_mtimes);
  EXPECT_EQ(entries.at("t/empty").rights, 0100600u);
  EXPECT_EQ(entries.at("t/sub/file.txt").size, 5000u);
  // The link is a regular file holding its target, with the mode as stored.
  const auto& link = entries.at("t/link");
  EXPECT_EQ(link.type, EntryType::File);
  // 0120777 is the symbolic-link type 0120000 plus 0777. The converter picks the entry's kind from
  // is_dir alone and passes the mode through, so a link's type bits survive on a regular file.
  EXPECT_EQ(link.rights, 0120777u);
  EXPECT_EQ(kiv_walk::read_content(kiv, *link.content), "sub/file.txt");
}

TEST_F(Zip2kiv, LargeDecodedEntryGoesThroughADiskFile) {
  const auto kiv = converted("large");
  const auto entries = walk(kiv);
  const std::string expected =
      run("python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(\"large.bin\"))' " +
          shell_quote(at("large.zip").string()))
          .out;
  // Keeps the premise of the test true: with a smaller large.bin the conversion could succeed
  // without the temporary file ever being used.
  ASSERT_GT(expected.size(), 64u << 20);
  EXPECT_TRUE(kiv_walk::read_content(kiv, *entries.at("large.bin").content) == expected);
  EXPECT_EQ(entries.at("small.bin").size, 477800u);
  // The spill file had no name: nothing is left beside the archive.
  EXPECT_EQ(dir.names().size(), 2u);
}

TEST_F(Zip2kiv, EmptyZipGivesAnEmptyArchive) {
  make_zip(at("e.zip"), "empty");
  // With no entries, no decoding thread is started and the creator is finalized without having
  // received anything; the result must still open as a valid archive.
  const Result r = convert("e", " --two-files");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(walk(libkiv::kiv::Kiv::open(at("e.kiv"))).empty());
}

// The last frame drawn on a terminal: the entries bar, then the two cluster bars, each at its end.
TEST_F(Zip2kiv, ProgressBarsInATerminal) {
  make_zip(at("t.zip"), "tree");
  make_zip(at("e.zip"), "empty");
  struct Case {
    std::string zip;
    std::string options;
    std::string entries;
    std::string compressed;
  };
  // The strings follow the bar template, where a space after the bracket precedes a count padded
  // to seven places, so 5 appears after seven spaces in all. Without compression the single
  // cluster is a raw one, and the compressed bar stays at 0 of 0.
  const Case cases[] = {
      {"t.zip", "", "]       5 /       5", "]       1 /       1"},
      {"t.zip", "-c none", "]       5 /       5", "]       0 /       0"},
      {"e.zip", "", "]       0 /       0", "]       0 /       0"},
  };
  for (const Case& c : cases) {
    // Each case writes to the same output name, so the previous archive is removed first.
    fs::remove(at("p.kiv"));
    // script runs the program on a pseudo-terminal, so the bars are drawn as for a user, and -e
    // makes it return the program's own status. The record it would write goes to /dev/null.
    const Result r = run("script -qec \"'" ZIP2KIV_BIN "' " + shell_quote(at(c.zip).string()) + " -o " +
                         shell_quote(at("p.kiv").string()) + " " + c.options + "\" /dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto frame = kiv_test::last_progress_frame(r.out);
    ASSERT_TRUE(frame) << r.out;
    EXPECT_NE(frame->first.find(c.entries), std::string::npos) << c.zip << c.options;
    EXPECT_NE(frame->compressed.find(c.compressed), std::string::npos) << c.zip << c.options;
    // Every raw cluster opened is taken up by the end.
    const std::string raw_line = frame->raw.substr(0, frame->raw.find('\n'));
    const std::size_t slash = raw_line.rfind(" / ");
    ASSERT_NE(slash, std::string::npos) << raw_line;
    const auto trim = [](std::string t) { return t.erase(0, t.find_first_not_of(' ')); };
    // Both counts are seven characters wide, one ending just before " / " and one starting three
    // characters after it. Their values may vary between conversions, so the test asks only that
    // they are equal.
    EXPECT_EQ(trim(raw_line.substr(slash - 7, 7)), trim(raw_line.substr(slash + 3, 7))) << raw_line;
  }
}

TEST_F(Zip2kiv, RefusedInputsLeaveNoArchive) {
  struct Case {
    std::string what;
    std::string name;  // an entry name for make_zip.py, or empty for the raw bytes below
    std::string bytes;
    std::string error;
  };
  // The three bad names fail in entry_path. An encrypted stored entry bypasses the streaming
  // branch and fails when it is opened on the main thread, while a small encrypted deflated one
  // fails on a decoding thread and its error is rethrown by take. Both routes must report the same
  // kind.
  const Case cases[] = {
      {"dot-dot first", "../x", "", "\nKind: OtherStatic(\"Invalid path\")\n"},
      {"absolute", "/x", "", "\nKind: OtherStatic(\"Invalid path\")\n"},
      {"above the top", "a/../../x", "", "\nKind: OtherStatic(\"Invalid path\")\n"},
      {"no zip at all", "", "this is no zip archive, only text", "\nKind: Format("},
      {"encrypted stored entry", "encrypted-stored", "", "\nKind: Io("},
      {"encrypted deflated entry", "encrypted-deflated", "", "\nKind: Io("},
  };
  for (const Case& c : cases) {
    const fs::path zip = at("bad.zip");
    if (c.name.rfind("encrypted-", 0) == 0) {
      make_zip(zip, c.name);
    } else if (c.name.empty()) {
      std::FILE* f = std::fopen(zip.c_str(), "wb");
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
    } else {
      make_zip(zip, "named", c.name);
    }
    const Result r = zip2kiv(shell_quote(zip.string()) + " -o " + shell_quote(at("out.kiv").string()));
    // Status 1 means that the conversion failed; errors in the command line give 2.
    EXPECT_EQ(r.status, 1) << c.what;
    // A readable message first, then the error's kind.
    EXPECT_EQ(r.out.rfind("Error: ", 0), 0u) << c.what << ": " << r.out;
    // This text would appear if the error had an empty message and the report went straight to its
    // kind.
    EXPECT_EQ(r.out.find("Error: Kind:"), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(c.error), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(fs::exists(at("out.kiv"))) << c.what;
    // rfind with position 0 can match only at the start, so this refuses any name beginning with
    // ".tmp": a failed run must not leave such a file beside the output either.
    for (const auto& f : fs::directory_iterator(dir.path)) EXPECT_NE(f.path().filename().string().rfind(".tmp", 0), 0u);
  }
  const Result missing =
      zip2kiv(shell_quote(at("missing.zip").string()) + " -o " + shell_quote(at("out.kiv").string()));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out.rfind("Error: IO Error No such file or directory (os error 2) at path \"", 0), 0u)
      << missing.out;
  // Code 2 is ENOENT. The system's error number must survive into the kind line and not only in
  // the readable message.
  EXPECT_NE(missing.out.find("\nKind: Io(IoError { code: 2,"), std::string::npos) << missing.out;
}

TEST_F(Zip2kiv, ManPageIsLintCleanWithExamples) {
  const Result r = zip2kiv("--generate-man-page");
  ASSERT_EQ(r.status, 0);
  const fs::path page = at("zip2kiv.1");
  std::FILE* f = std::fopen(page.c_str(), "wb");
  std::fwrite(r.out.data(), 1, r.out.size(), f);
  std::fclose(f);
  const kiv_test::ManLint lint = kiv_test::lint_man_page(page);
  // An empty string from a linter means that it had nothing to report. These checks stand before
  // the possible skip, so they count even where the text cannot be rendered.
  EXPECT_EQ(lint.mandoc, "");
  EXPECT_EQ(lint.groff, "");
  if (lint.text.empty()) GTEST_SKIP() << "groff is not installed";
  std::size_t pos = 0;
  for (const char* s : {"SYNOPSIS", "EXIT STATUS", "EXAMPLES", "zip2kiv photos.zip -o photos.kiv", "zstd=19",
                        "SEE ALSO", "tar2kiv(1)"}) {
    // Each search starts where the last one matched, so the strings must appear in this order and
    // not merely somewhere on the page.
    pos = lint.text.find(s, pos);
    ASSERT_NE(pos, std::string::npos) << s << "\n" << lint.text;
  }
}

// Skipped entries large enough to fill the decode-ahead budget on their own: none is decoded.
TEST_F(Zip2kiv, SkippedEntriesAreNotDecoded) {
  // A skipped entry is never taken, so if it were decoded its bytes would stay in the budget for
  // good. The workers would then wait at an index the main thread never asks for, and the
  // conversion would hang; the timeout turns that into a failed status.
  const auto kiv = converted("skipped", "", "timeout 60 ");
  const auto entries = walk(kiv);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("z.txt").content), "z");
}

// Python's zipfile writes exactly 65,535 entries with the count 0xFFFF and no zip64 record.
TEST_F(Zip2kiv, ExactlyTheLargestPlainCount) {
  const auto kiv = converted("many", "65535");
  const auto entries = walk(kiv);
  ASSERT_EQ(entries.size(), 65535u);
  // Names count from 0, so f65534 is the last of the 65,535 entries and shows that the directory
  // was read to its end.
  EXPECT_EQ(kiv_walk::read_content(kiv, *entries.at("f65534").content), "65534");
}

// Stored entries of 4 MiB are streamed when their clusters are written; they all read through one
// handle, so the descriptors in use do not grow with the entries waiting.
TEST_F(Zip2kiv, StoredEntriesNeedFewDescriptors) {
  make_zip(at("s.zip"), "stored-large", "200");
  // ulimit applies to the shell that then starts the program. With 32 descriptors allowed and 200
  // entries, one open file per waiting entry would soon fail.
  const Result r = convert("s", "", "ulimit -n 32 && ");
  ASSERT_EQ(r.status, 0) << r.out;
  fs::remove(at("s.zip"));  // the archive must not need it
  const auto kiv = libkiv::kiv::Kiv::open(at("s.kiv"));
  const auto entries = walk(kiv);
  ASSERT_EQ(entries.size(), 200u);
  const std::string first = kiv_walk::read_content(kiv, *entries.at("s000.bin").content);
  const std::string last = kiv_walk::read_content(kiv, *entries.at("s199.bin").content);
  ASSERT_EQ(first.size(), 4u << 20);
  // 0xC7 is 199, the number in the entry's name, as eight little-endian bytes. The length is given
  // explicitly because the literal contains NULs, which would otherwise end the string after one
  // byte.
  EXPECT_EQ(last.substr(0, 8), std::string("\xC7\0\0\0\0\0\0\0", 8));
  EXPECT_TRUE(first.substr(8) == last.substr(8));
}

// Names and directories as unzip, 7z and bsdtar show them.
TEST_F(Zip2kiv, NamesAndDirectoriesAsOtherToolsShowThem) {
  make_zip(at("n.zip"), "names");
  make_zip(at("j.zip"), "jar");
  for (const char* zip : {"n", "j"}) {
    const Result r = convert(zip);
    ASSERT_EQ(r.status, 0) << zip << ": " << r.out;
  }
  const auto names = libkiv::kiv::Kiv::open(at("n.kiv"));
  const auto from_zip = walk(names);
  // The bytes C3 A9 are "é" in UTF-8, so the name must arrive in that encoding. On failure the
  // first path found is printed, to show what it became.
  ASSERT_EQ(from_zip.count("caf\xC3\xA9-\xC3\xA9.txt"), 1u) << from_zip.begin()->first;
  EXPECT_EQ(kiv_walk::read_content(names, *from_zip.at("caf\xC3\xA9-\xC3\xA9.txt").content), "accent");

  const auto jar = walk(libkiv::kiv::Kiv::open(at("j.kiv")));
  EXPECT_EQ(jar.at("META-INF").type, EntryType::Dir);
  // This and the 0644 below have no type bits: they are default_dir_mode and default_mode, the
  // values used when the zip reader derives no mode.
  EXPECT_EQ(jar.at("META-INF").rights, 0755u);
  EXPECT_EQ(jar.at("META-INF/MANIFEST.MF").rights, 0644u);
  EXPECT_EQ(jar.count("caf\xC3\xA9.txt"), 1u);
}

// A zip behind a stub whose offsets were not adjusted reads as the zip alone does.
TEST_F(Zip2kiv, ZipBehindAStub) {
  make_zip(at("a.zip"), "methods");
  // The doubled backslashes leave \n for printf to expand. Putting the stub in front moves every
  // byte of the zip by the stub's length, while the offsets recorded in it still count from the
  // old start.
  ASSERT_EQ(run("printf '#!/bin/sh\\necho self-extractor\\nexit 0\\n' > " + shell_quote(at("stub").string()) +
                " && cat " + shell_quote(at("stub").string()) + " " + shell_quote(at("a.zip").string()) + " > " +
                shell_quote(at("s.zip").string()))
                .status,
            0);
  for (const char* zip : {"a", "s"}) {
    const Result r = convert(zip);
    ASSERT_EQ(r.status, 0) << zip << ": " << r.out;
  }
  const auto plain = libkiv::kiv::Kiv::open(at("a.kiv"));
  const auto stubbed = libkiv::kiv::Kiv::open(at("s.kiv"));
  const auto expected = walk(plain);
  const auto got = walk(stubbed);
  // Equal sizes, together with every expected path being found below, prove that both archives
  // hold the same set of paths.
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [path, e] : expected) {
    ASSERT_EQ(got.count(path), 1u) << path;
    // Only entries with a content are compared by bytes; a directory has none to read.
    if (e.content) {
      EXPECT_EQ(kiv_walk::read_content(stubbed, *got.at(path).content), kiv_walk::read_content(plain, *e.content))
          << path;
    }
  }
}

// Damaged entry data ends the conversion with an error that names the entry; stored entries are
// checked against their CRC-32 like compressed ones, on the small and on the streamed path.
TEST_F(Zip2kiv, DamagedEntriesNameThemselves) {
  struct Case {
    std::string kind;
    std::string size;
    std::string error;
  };
  // The sizes lie on both sides of 4 MiB, or 4,194,304 bytes, from which a content is streamed:
  // 1000 is below it and 5000000 above. For stored entries the mismatch comes from
  // StoredEntry::read once its first pass reaches the end.
  const Case cases[] = {
      {"damaged-deflate", "", "entry x.txt: damaged deflate data"},
      {"bad-crc-deflated", "1000", "entry x.txt: CRC-32 mismatch"},
      {"bad-crc-stored", "1000", "entry x.txt: CRC-32 mismatch"},
      {"bad-crc-stored", "5000000", "entry x.txt: CRC-32 mismatch"},
  };
  for (const Case& c : cases) {
    const std::string what = c.kind + " " + c.size;
    make_zip(at("d.zip"), c.kind, c.size);
    const Result r = convert("d");
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out.rfind("Error: IO Error zip: " + std::string(c.error), 0), 0u) << what << ": " << r.out;
    EXPECT_NE(r.out.find("\nKind: Io("), std::string::npos) << what << ": " << r.out;
    EXPECT_FALSE(fs::exists(at("d.kiv"))) << what;
  }
  // One check after the loop is enough, since d.zip is overwritten by each case and anything else
  // left behind by any of them would still be listed.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"d.zip"});
}

TEST_F(Zip2kiv, PipeIsRefusedAsNotSeekable) {
  make_zip(at("a.zip"), "empty");
  const std::string fifo = shell_quote(at("fifo").string());
  // Opening a fifo for reading blocks until a writer opens it, so cat runs in the background to
  // let the program reach its own check. That check refuses the file before reading it, and cat's
  // complaint about the broken pipe is discarded.
  const Result r =
      run("mkfifo " + fifo + " && (cat " + shell_quote(at("a.zip").string()) + " > " + fifo + " 2>/dev/null &) && " +
          ZIP2KIV_BIN + " " + fifo + " -o " + shell_quote(at("out.kiv").string()) + " 2>&1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("zip2kiv needs a file it can seek in"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(at("out.kiv")));
}

TEST_F(Zip2kiv, CommandLine) {
  struct Case {
    std::string args;
    int status;
    std::string contains;
  };
  // None of these names needs to exist, because parsing ends the process before a file is opened.
  // Where two modes are asked for at once, the man page is the one printed. An empty contains is
  // found in any output, so the last case tests the status alone.
  const Case cases[] = {
      {"", 2, "ZIP_FILE"},
      {"in.zip", 2, "--outfile"},
      {"-o out.kiv", 2, "ZIP_FILE"},
      {"--list-compressions", 0, "Available compressions"},
      {"--list-compressions -c nope", 2, "nope"},
      {"--generate-man-page --generate-complete zsh", 0, ".TH"},
      {"--generate-complete bash", 0, "zip2kiv"},
      {"--generate-complete tcsh", 2, "powershell"},
      {"-h", 0, "Convert a zip archive into a kiv archive."},
      {"-V", 0, "zip2kiv 0.4.0-dev.0"},
      {"--version", 0, "0.4.0-dev.0 (git:"},
      {"a.zip b.zip -o x.kiv", 2, ""},
  };
  for (const Case& c : cases) {
    const Result r = zip2kiv(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.contains), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
