// Fails on purpose as its first argument says, after installing the crash reporter.
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/crash/crash.hpp"
#include "velmor/bases/internal_failure.hpp"

int main(int argc, char** argv) {
  platform::crash::install({"crash_probe", "1.2.3", "https://kiv.example.org/"});
  if (argc < 2) return 0;
  const std::string_view mode = argv[1];
  if (mode == "internal") velmor::bases::internal_failure("the \"cluster\" count\nwent negative");
  if (mode == "exception-on-thread") {
    std::thread t([] { throw 42; });
    t.join();
  }
  if (mode == "exception") throw std::out_of_range("index 7 past the end");
  if (mode == "segv") {
    volatile int* p = nullptr;
    return *p;
  }
  if (mode == "abort") std::abort();
  return 0;
}
