// Every program's entry: the crash reporter first, then the program, whose errors end it with status 1.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/crash/crash.hpp"

namespace platform::crash {

struct Program {
  Metadata metadata;
  // Runs once the crash reporter is installed, before run: the converters' warning sink and
  // interrupt handlers.
  std::function<void()> prepare;
  // The program from its arguments to its exit status.
  std::function<int(int argc, char** argv)> run;
  // An error as the program prints it on standard error.
  std::function<std::string(const std::exception&)> render_error;
};

// A std::exception that run throws is written by render_error, with exit_status::failure; anything
// else is nobody's error and reaches the crash reporter.
int safe_main(int argc, char** argv, const Program& program);

}  // namespace platform::crash
