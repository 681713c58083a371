// Shell commands for tests: quoting a word, running a command and taking what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"

namespace kiv_test {

// The word between single quotes, for a POSIX shell.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; returns its exit status (-1 when it did not exit) and fills `out` with its
// standard output.
inline int run_shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (out) *out = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the shell finds `tool`.
inline bool installed(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A bash command line that sources the completion `script`, completes `words` (the last one being
// typed) with the completion `function` and prints the replies sorted, one a line.
inline std::string bash_completion(const std::string& script, const std::string& function, const std::string& words) {
  return "bash -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " + function +
         "; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort' " + shell_quote(script) + " " + words;
}

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line in `dir`, standard input from `stdin_path`, keeping its standard output
// and error apart. They are caught in a directory of their own, so `dir` holds only what the
// command wrote.
inline CommandResult run_in(const std::filesystem::path& dir, const std::string& command,
                            const std::string& stdin_path = "/dev/null") {
  const TempDir capture;
  const std::filesystem::path out = capture / "stdout", err = capture / "stderr";
  const std::string line = "cd " + shell_quote(dir.string()) + " && { " + command + " ; } >" +
                           shell_quote(out.string()) + " 2>" + shell_quote(err.string()) + " <" +
                           shell_quote(stdin_path);
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace kiv_test
