// zip2kiv and the archive's tree: a name listed twice, a name of any depth and a ".." component,
// with zips written by Python's zipfile, read back through libkiv.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/kiv_walk.hpp"
#include "test_support/shell.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using kiv_test::TempDir;

using kiv_test::run_shell;

// Writes `zip` with Python's zipfile from (name, data) pairs given as Python source.
void make_zip(const fs::path& zip, const std::string& members) {
  const std::string script =
      "import warnings, zipfile\nwarnings.simplefilter('ignore')\n"
      "with zipfile.ZipFile('" +
      zip.string() +
      "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for name, data in " +
      members + ":\n        z.writestr(name, data)\n";
  ASSERT_EQ(run_shell("python3 - <<'EOF'\n" + script + "EOF\n"), 0);
}

// Converts; returns the status and fills `err` with standard error.
int convert(const fs::path& zip, const fs::path& archive, std::string& err) {
  return run_shell(
      std::string(ZIP2KIV_BIN) + " '" + zip.string() + "' -o '" + archive.string() + "' 2>&1 >/dev/null </dev/null",
      &err);
}

TEST(Zip2kivTree, ANameListedAgainReplacesTheEarlierEntry) {
  const TempDir dir;
  make_zip(dir.path / "dup.zip",
           "[('a.txt', b'first'), ('d/', b''), ('d/x', b'kept'), ('a.txt', b'second'), ('d/', b'')]");
  std::string err;
  ASSERT_EQ(convert(dir.path / "dup.zip", dir.path / "dup.kiv", err), 0) << err;
  EXPECT_EQ(err,
            "Warning: a.txt: replaces the earlier entry of the same path\n"
            "Warning: d: replaces the earlier entry of the same path\n");
  const auto kiv = libkiv::kiv::Kiv::open(dir.path / "dup.kiv");
  EXPECT_EQ(kiv_walk::walk(kiv).size(), 3u);
  EXPECT_EQ(kiv_walk::content_at(kiv, {"a.txt"}), "second");
  EXPECT_EQ(kiv_walk::content_at(kiv, {"d", "x"}), "kept");
}

TEST(Zip2kivTree, ANameBelowAFileIsRefusedNamingIt) {
  const TempDir dir;
  make_zip(dir.path / "below.zip", "[('f', b'file'), ('f/g', b'below a file')]");
  std::string err;
  EXPECT_EQ(convert(dir.path / "below.zip", dir.path / "below.kiv", err), 1);
  EXPECT_NE(err.find("f/g: Cannot add a entry to something which is not a directory"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path / "below.kiv"));
}

TEST(Zip2kivTree, NamesOfAnyDepthAndParentComponentsConvert) {
  const TempDir dir;
  // About the deepest name a zip can hold: 32,765 levels and the leaf in 65,534 bytes.
  constexpr int depth = 32765;
  make_zip(dir.path / "deep.zip", "[('d/' * " + std::to_string(depth) + " + 'leaf', b'deep'), ('a/../x', b'up')]");
  std::string err;
  ASSERT_EQ(convert(dir.path / "deep.zip", dir.path / "deep.kiv", err), 0) << err;
  EXPECT_EQ(err, "Warning: a/../x: stored with a \"..\" component, which a mount cannot show\n");
  const auto kiv = libkiv::kiv::Kiv::open(dir.path / "deep.kiv");
  EXPECT_EQ(kiv_walk::content_at(kiv, kiv_walk::nested(depth, "leaf")), "deep");
  EXPECT_EQ(kiv_walk::content_at(kiv, {"a", "..", "x"}), "up");
}

}  // namespace
