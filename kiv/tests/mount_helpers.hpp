// Running mount.fuse.kiv for real: a child process mounting on a fresh directory, waited for in
// /proc/self/mountinfo, and always unmounted (and the child reaped) when its holder goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"

namespace mount_helpers {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kiv_test::slurp;
using kiv_test::TempDir;

// A mount as /proc/self/mountinfo shows it.
struct MountInfo {
  std::string fstype;
  std::string source;
  std::string options;  // per-mount and per-superblock options, joined by ','
};

// Octal escapes (\040 for a space) as the kernel writes them.
inline std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

inline std::optional<MountInfo> mount_info(const fs::path& mount_point) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.size() < 10 || unescape(fields[4]) != mount_point.string()) continue;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size()) continue;
    return MountInfo{fields[dash + 1], unescape(fields[dash + 2]), fields[5] + "," + fields[dash + 3]};
  }
  return std::nullopt;
}

struct Outcome {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
};

// Starts the program with its output into files; `cwd` empty: the current directory.
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                   const fs::path& out, const fs::path& err) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Should the test itself die, the program gets SIGTERM and unmounts.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(o, 1);
  dup2(e, 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

inline int status_of(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// Runs to the end (killed after `limit`).
inline Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd = {},
                   std::chrono::seconds limit = 30s) {
  const TempDir logs;
  const pid_t pid = spawn(program, args, cwd, logs.path / "out", logs.path / "err");
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  return Outcome{status_of(wstatus), slurp(logs.path / "out"), slurp(logs.path / "err")};
}

// mount.fuse.kiv serving `archive` on a fresh directory. `ok()` tells whether the mount came up;
// the destructor unmounts whatever happened.
class Mount {
 public:
  Mount(const std::string& program, const std::string& archive, std::vector<std::string> extra = {},
        const fs::path& cwd = {})
      : point_(dir_.path / "mnt") {
    fs::create_directory(point_);
    // In the foreground, so that the child is the server, to signal and to reap.
    std::vector<std::string> args{archive, point_.string(), "-f"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = spawn(program, args, cwd, dir_.path / "out", dir_.path / "err");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (mount_info(point_)) {
        mounted_ = true;
        return;
      }
      if (reap(false)) return;
      std::this_thread::sleep_for(10ms);
    }
  }

  ~Mount() {
    if (mount_info(point_)) unmount();
    if (!reap(false)) {
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (!reap(false) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      if (!reaped_) {
        kill(pid_, SIGKILL);
        reap(true);
      }
    }
    // A child killed while mounted leaves a dead mount behind: detach it.
    if (mount_info(point_)) std::system(("umount -l '" + point_.string() + "' 2>/dev/null").c_str());
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  bool ok() const { return mounted_; }
  const fs::path& point() const { return point_; }
  pid_t pid() const { return pid_; }
  bool running() { return !reap(false); }

  // fusermount3 -u; the program then ends on its own.
  int unmount() const { return std::system(("fusermount3 -u '" + point_.string() + "' 2>/dev/null").c_str()); }
  // Waits for the program's end (after an unmount or a signal).
  Outcome finish(std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reap(false) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return Outcome{reaped_ ? status_of(wstatus_) : -2, slurp(dir_.path / "out"), slurp(dir_.path / "err")};
  }
  std::string err() const { return slurp(dir_.path / "err"); }

 private:
  bool reap(bool block) {
    if (reaped_) return true;
    const pid_t r = waitpid(pid_, &wstatus_, block ? 0 : WNOHANG);
    reaped_ = r == pid_;
    return reaped_;
  }

  TempDir dir_;
  fs::path point_;
  pid_t pid_ = -1;
  int wstatus_ = 0;
  bool reaped_ = false;
  bool mounted_ = false;
};

}  // namespace mount_helpers
