// Fails on purpose as its first argument says, after installing the crash reporter. The modes
// "safe-main-*" end instead through the programs' entry.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/crash/crash.hpp"
#include "platform/crash/safe_main.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/creator/atomic_out_file.hpp"

namespace {

// Runs safe_main with a program whose outcome the mode picks: a std::exception to be rendered, an
// int that the handler for std::exception does not match, or the plain status 3. The lambda reads
// argv[1] without a check, so the caller must have seen an argument first.
int run_safe_main(int argc, char** argv) {
  return platform::crash::safe_main(
      argc, argv,
      {.metadata = {"crash_probe", "1.2.3", "https://kiv.example.org/"},
       .prepare = {},
       .run =
           [](int, char** argv) {
             const std::string_view mode = argv[1];
             if (mode == "safe-main-error") throw std::runtime_error("no such archive");
             if (mode == "safe-main-int") throw 42;
             return 3;
           },
       .render_error = [](const std::exception& e) { return std::string("error: ") + e.what() + "\n"; }});
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before install because safe_main installs the reporter itself.
  if (argc >= 2 && std::string_view(argv[1]).starts_with("safe-main")) return run_safe_main(argc, argv);
  platform::crash::install({"crash_probe", "1.2.3", "https://kiv.example.org/"});
  platform::crash::remove_leftovers_on_interrupt();
  // A named temporary output in $TMPDIR that no way of ending may leave behind.
  const char* tmp = std::getenv("TMPDIR");
  // Created before the mode is acted on, so that the file exists by the time a signal, a throw or
  // a fault ends the process.
  const auto output = velmor::creator::AtomicOutFile::create(std::string(tmp ? tmp : "/tmp") + "/out.kiv",
                                                             velmor::creator::AtomicOutFile::Naming::Named);
  if (argc < 2) return 0;
  const std::string_view mode = argv[1];
  if (mode == "sigint") std::raise(SIGINT);
  if (mode == "sigterm") std::raise(SIGTERM);
  if (mode == "sighup") std::raise(SIGHUP);
  if (mode == "internal") velmor::bases::internal_failure("the \"cluster\" count\nwent negative");
  if (mode == "exception-on-thread") {
    // An exception that leaves a thread's function calls std::terminate, so no handler around the
    // join could catch it.
    std::thread t([] { throw 42; });
    t.join();
  }
  if (mode == "exception") throw std::out_of_range("index 7 past the end");
  if (mode == "segv") {
    // The volatile access keeps the read from being optimised away as unused.
    volatile int* p = nullptr;
    return *p;
  }
  if (mode == "abort") std::abort();
  return 0;
}
