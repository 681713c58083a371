// Helpers of the conversion tests: a scratch directory, shell commands and files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/read_file.hpp"
#include "test_support/shell.hpp"
#include "test_support/temp_dir.hpp"

namespace convert_test {

namespace fs = std::filesystem;

using Result = kiv_test::CommandResult;
using kiv_test::slurp;
using kiv_test::slurp_bytes;

// A fresh directory per test, removed afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  // Runs a shell command line in the directory, standard input from `stdin_path` (default /dev/null).
  Result sh(const std::string& command, const std::string& stdin_path = "/dev/null") const {
    return kiv_test::run_in(dir_, command, stdin_path);
  }

  // Runs a Python script in the directory; it finds the directory's path in sys.argv[1].
  void python(const std::string& script) const {
    scratch_.write(".script.py", script);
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

  const kiv_test::TempDir scratch_;
  const fs::path dir_ = scratch_.path;
};

}  // namespace convert_test
