// A man page checked as Debian checks one: mandoc's lint with every warning, groff's with every warning.
// A linter that is not installed is skipped; the page's text as groff renders it comes back for the test.
#pragma once

#include <filesystem>
#include <string>

#include "test_support/shell.hpp"

namespace kiv_test {

struct ManLint {
  std::string mandoc;  // the lint's messages; empty when clean or not installed
  std::string groff;   // groff's warnings; empty when clean or not installed
  std::string text;    // the page as plain text, when groff is installed
};

inline std::string run_for_output(const std::string& command) {
  std::string out;
  const int status = run_shell(command + " 2>&1", &out);
  if (status != 0) out += "\n[exit status " + std::to_string(status) + "]";
  return out;
}

inline ManLint lint_man_page(const std::filesystem::path& page) {
  const std::string quoted = "'" + page.string() + "'";
  ManLint out;
  if (installed("mandoc")) out.mandoc = run_for_output("mandoc -Tlint -W all " + quoted);
  if (installed("groff")) {
    out.groff = run_for_output("groff -man -ww -z " + quoted);
    // Lines long enough that no paragraph is broken or justified.
    out.text = run_for_output("groff -man -rLL=400n -Tascii -P-cbou " + quoted);
  }
  return out;
}

}  // namespace kiv_test
