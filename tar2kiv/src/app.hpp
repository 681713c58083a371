// tar2kiv from its argument list to its exit status.
#pragma once

namespace tar2kiv {

// Parses the command line (help, version and command-line errors end the process here, with status 0
// or 2) and runs the mode it selects. Throws what the mode fails with.
void main(int argc, const char* const* argv);

// The process: the crash reporter, then main, with its error printed on standard error; the exit
// status.
int run(int argc, char** argv);

}  // namespace tar2kiv
