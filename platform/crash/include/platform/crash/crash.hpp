// The crash reporter: an internal failure, an exception nobody expected or a fatal signal, on any thread,
// prints a short fixed message naming the program, writes a TOML report file and ends with status 101.
#pragma once

#include <string>

namespace platform::crash {

struct Metadata {
  std::string name;
  std::string version;
  std::string homepage;
};

// First thing in main, before any other thread exists. Installs the handler of
// velmor::bases::internal_failure, the terminate handler and the handlers of SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT. The report's name ("report-<uuid>.toml" in $TMPDIR or /tmp) is chosen here.
void install(const Metadata& metadata);

// Converters: SIGINT, SIGTERM and SIGHUP first remove the named temporary files still registered
// (velmor::bases::io::leftover_files), then end the process by that signal. The crash report's path
// removes them too.
void remove_leftovers_on_interrupt();

}  // namespace platform::crash
