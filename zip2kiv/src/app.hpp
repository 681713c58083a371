// zip2kiv from its argument list to its exit status.
#pragma once

namespace zip2kiv {

// Parses the command line (help, version and command-line errors end the process here, with status 0
// or 2) and runs the mode it selects. Throws the container error the mode fails with.
void main(int argc, const char* const* argv);

// The process: the crash reporter, then main, with its error printed on standard error as its
// message, its causes and its "Kind: " line; the exit status.
int run(int argc, char** argv);

}  // namespace zip2kiv
