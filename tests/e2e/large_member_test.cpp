// Members of 64 MiB or more never sit in memory whole, from a plain tar file, from standard input and
// from a compressed tar alike: the converter's peak memory stays far below one member's size, and
// the archive reads back equal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/kiv_walk.hpp"

namespace {

namespace fs = std::filesystem;
constexpr long mib = 1 << 20;

struct Measured {
  int status = -1;
  long peak_rss = 0;  // bytes
};

// Runs `argv` with standard input from `stdin_path` under /usr/bin/time, which reports the peak
// resident memory of the program alone (a child of this process would carry this process's peak).
Measured run_measured(const std::vector<std::string>& argv, const std::string& stdin_path, const fs::path& report) {
  std::string command = "/usr/bin/time -f %M -o '" + report.string() + "'";
  for (const auto& a : argv) command += " '" + a + "'";
  command += " <'" + stdin_path + "' >/dev/null";
  const int raw = std::system(command.c_str());
  Measured m{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0};
  std::ifstream in(report);
  in >> m.peak_rss;
  m.peak_rss *= 1024;
  return m;
}

using kiv_test::slurp;

TEST(LargeMembers, NeverHeldWholeFromAFileStandardInputOrACompressedTar) {
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "/usr/bin/time is missing";
  const kiv_test::TempDir dir;
  // Zeros (a compressed cluster), 1 MiB of random bytes repeated (raw clusters), text followed by
  // random bytes (a compressed cluster whose compressed form is as large), and a sparse member of
  // 100 MiB with a few bytes of data.
  const std::string make =
      "cd '" + dir.path.string() +
      "' && head -c 72M /dev/zero >zeros && head -c 1M /dev/urandom >r && "
      "for i in $(seq 64); do cat r; done >random && rm r && (seq 2000; head -c 70M /dev/urandom) >mixed && "
      "truncate -s 100M holes && "
      "printf data | dd of=holes bs=1 seek=52428800 conv=notrunc status=none && "
      "tar --sparse --format=posix -cf big.tar zeros random mixed holes";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const bool have_zstd = std::system(("zstd -q -1 '" + (dir.path / "big.tar").string() + "' 2>/dev/null").c_str()) == 0;

  struct Source {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_path;
  };
  const std::string tar = (dir.path / "big.tar").string();
  std::vector<Source> sources{{"file", {tar}, "/dev/null"}, {"stdin", {"-"}, tar}};
  if (have_zstd) sources.push_back({"tar.zst", {tar + ".zst"}, "/dev/null"});

  std::map<std::string, std::string> expected;
  for (const char* name : {"zeros", "random", "mixed", "holes"}) expected[name] = slurp(dir.path / name);

  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    const fs::path archive = dir.path / "out" / "a.kiv";
    fs::create_directories(archive.parent_path());
    std::vector<std::string> argv{TAR2KIV_BIN};
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    argv.insert(argv.end(), {"-o", archive.string()});
    const Measured r = run_measured(argv, s.stdin_path, dir.path / "peak");
    ASSERT_EQ(r.status, 0);
    // One member alone is 72 MiB or more; read whole it would show here.
    EXPECT_LT(r.peak_rss, 60 * mib);
    // The staged copies had no name: only the archive is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), fs::directory_iterator()), 1);

    const auto kiv = libkiv::kiv::Kiv::open(archive);
    std::size_t files = 0;
    for (const auto& e : kiv_walk::walk(kiv)) {
      if (e.type != kiv_walk::EntryType::File) continue;
      ++files;
      EXPECT_TRUE(kiv_walk::read_content(kiv, *e.content) == expected.at(e.path)) << e.path;
    }
    EXPECT_EQ(files, 4u);
    fs::remove_all(archive.parent_path());
  }
}

}  // namespace
