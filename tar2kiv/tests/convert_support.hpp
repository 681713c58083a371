// Helpers of the conversion tests: a scratch directory, shell commands and files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/read_file.hpp"

namespace convert_test {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

using kiv_test::slurp;
using kiv_test::slurp_bytes;

// A fresh directory per test, removed afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tar2kiv-convert-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command line in the directory, standard input from `stdin_path` (default /dev/null).
  Result sh(const std::string& command, const std::string& stdin_path = "/dev/null") const {
    const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
    const std::string line = "cd '" + dir_.string() + "' && { " + command + " ; } >'" + out.string() + "' 2>'" +
                             err.string() + "' <'" + stdin_path + "'";
    const int raw = std::system(line.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // Runs a Python script in the directory; it finds the directory's path in sys.argv[1].
  void python(const std::string& script) const {
    { std::ofstream(dir_ / ".script.py") << script; }
    const Result r = sh("python3 .script.py '" + dir_.string() + "'");
    fs::remove(dir_ / ".script.py");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Files left in the directory whose names start with ".tmp" (abandoned temporary outputs).
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".tmp")) found.push_back(name);
    }
    return found;
  }

  fs::path dir_;
};

}  // namespace convert_test
