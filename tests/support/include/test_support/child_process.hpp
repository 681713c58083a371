// Child processes of a test: one stopped and reaped when its holder goes, and a Python server on a
// free local port.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kiv_test {

// A child process, sent `stop_signal` and reaped when its holder goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(pid_t pid, int stop_signal) : pid_(pid), stop_signal_(stop_signal) {}
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, stop_signal_);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)), stop_signal_(other.stop_signal_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(stop_signal_, other.stop_signal_);
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stop_signal_ = SIGTERM;
};

// A Python script run with `args` that serves on a free local port and prints the port on its
// first line. Port 0 means it did not start.
class PythonServer {
 public:
  PythonServer(const char* script, std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-u"), const_cast<char*>("-c"),
                              const_cast<char*>(script)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("python3", argv.data());
      ::_exit(127);
    }
    child_ = ChildProcess(pid, SIGTERM);
    ::close(out[1]);
    FILE* from = ::fdopen(out[0], "r");
    if (std::fscanf(from, "%d", &port_) != 1) port_ = 0;
    std::fclose(from);
  }

  int port() const { return port_; }
  // `path` starts with '/'.
  std::string url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  ChildProcess child_;
  int port_ = 0;
};

}  // namespace kiv_test
