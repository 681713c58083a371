/*
 * Runs the probe program as a child process and judges it from outside: by its exit status, its
 * standard error and the files it leaves behind. A ProbeRun starts the probe in a fresh directory
 * and collects status and text, and the helpers then search that directory for crash reports and
 * forgotten temporary files. The tests cover real failures, a clean end, interrupts and the
 * safe_main entry.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using kiv_test::slurp;

// One run of the probe, with a directory of its own as its TMPDIR.
struct ProbeRun {
  kiv_test::TempDir tmp;
  int status = -1;
  std::string err;

  // The captured stderr.txt lies in the directory that the helpers scan, so its name must match
  // neither "report-" nor ".tmp".
  explicit ProbeRun(const std::string& mode) {
    const fs::path err_path = tmp / "stderr.txt";
    const std::string cmd =
        "TMPDIR='" + tmp.path.string() + "' '" KIV_CRASH_PROBE "' " + mode + " 2>'" + err_path.string() + "'";
    const int raw = std::system(cmd.c_str());
    // The status is that of the shell, which reports a command killed by a signal as 128 plus its
    // number. -1 stands for a shell that did not exit normally itself.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    err = slurp(err_path);
  }
};

std::vector<fs::path> reports(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("report-", 0) == 0 && e.path().extension() == ".toml") out.push_back(e.path());
  }
  return out;
}

// The probe's named temporary output files (".tmp" and six characters).
std::size_t temporaries(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(".tmp", 0) == 0;
  return n;
}

// The causes are raw strings, so \" and \n in them are a backslash and a letter or quote: the
// report must hold the message escaped on a single line.
TEST(Crash, EachFailureGivesMessageReportAndStatus101) {
  const struct {
    std::string mode;
    std::string cause;
  } cases[] = {
      {"internal", R"x(cause = "internal failure: the \"cluster\" count\nwent negative")x"},
      {"exception", R"x(cause = "uncaught exception of type std::out_of_range: index 7 past the end")x"},
      {"exception-on-thread", R"x(cause = "uncaught exception of type int")x"},
      {"segv", R"x(cause = "fatal signal SIGSEGV (invalid memory access)")x"},
      {"abort", R"x(cause = "fatal signal SIGABRT (abort)")x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const ProbeRun r(c.mode);
    const fs::path& tmp = r.tmp.path;
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.err.find("crash_probe hit an internal failure"), std::string::npos) << r.err;
    const auto found = reports(tmp);
    // An ASSERT, since the checks below index found[0].
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(fs::status(found[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The report's name matches report-<uuid>.toml and the message points at it.
    EXPECT_EQ(found[0].filename().string().size(), std::string("report-.toml").size() + 36);
    EXPECT_NE(r.err.find(found[0].string()), std::string::npos) << r.err;
    const std::string toml = slurp(found[0]);
    EXPECT_NE(toml.find("name = \"crash_probe\"\n"), std::string::npos) << toml;
    EXPECT_NE(toml.find("version = \"1.2.3\"\n"), std::string::npos);
    EXPECT_NE(toml.find("operating_system = \""), std::string::npos);
    // The added newline makes the cause end its line, so extra text after it fails the test.
    EXPECT_NE(toml.find(c.cause + "\n"), std::string::npos) << toml;
    EXPECT_NE(toml.find("backtrace = '''\n"), std::string::npos);
    EXPECT_EQ(toml.substr(toml.size() - 4), "'''\n");
    EXPECT_EQ(temporaries(tmp), 0u);
  }
}

TEST(Crash, NoFailureNoReport) {
  const ProbeRun r("none");
  const fs::path& tmp = r.tmp.path;
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(reports(tmp).empty());
  EXPECT_EQ(temporaries(tmp), 0u);
}

TEST(Crash, InterruptsRemoveNamedTemporaryFilesAndEndByTheSignal) {
  for (const std::string mode : {"sigint", "sigterm", "sighup"}) {
    SCOPED_TRACE(mode);
    const ProbeRun r(mode);
    const fs::path& tmp = r.tmp.path;
    EXPECT_NE(r.status, 0);
    // How a death by signal shows up depends on the shell, so the test rules out just success and
    // the crash status.
    EXPECT_NE(r.status, 101);
    EXPECT_TRUE(reports(tmp).empty());
    EXPECT_EQ(temporaries(tmp), 0u);
  }
}

// The programs' entry: an error is the program's own message with status 1, a status passes through,
// and only what is no std::exception reaches the crash reporter.
TEST(SafeMain, ErrorsAreRenderedAndOnlyOtherThrowsCrash) {
  const struct {
    std::string mode;
    int status;
    std::string err;
    std::size_t reports;
  } cases[] = {
      {"safe-main-error", 1, "error: no such archive\n", 0},
      {"safe-main-status", 3, "", 0},
      {"safe-main-int", 101, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const ProbeRun r(c.mode);
    const fs::path& tmp = r.tmp.path;
    EXPECT_EQ(r.status, c.status);
    // A crash message names a report file that differs from run to run, so it is not compared.
    if (c.reports == 0) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(reports(tmp).size(), c.reports);
  }
}

}  // namespace
