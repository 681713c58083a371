// zip2kiv from its argument list to its exit status.
#pragma once

#include <exception>
#include <string>

namespace zip2kiv {

// Parses the command line (help, version and command-line errors end the process here, with status 0
// or 2) and runs the mode it selects. Throws the container error the mode fails with.
void main(int argc, const char* const* argv);

// "Error: " and the container error's debug form ("Kind: ..."); an error of another type is shown
// as the container error it becomes (a failed write of the man page is of kind Io).
std::string render_error(const std::exception& error);

// main, with its error printed on standard error: the process's exit status.
int run(int argc, const char* const* argv);

}  // namespace zip2kiv
