// A converter's start: parsing its command line and the three modes that print and end.
#pragma once

#include <string>

#include "convert/options.hpp"

namespace convert {

// Parses (help, version and command-line errors end the process here, with status 0 or 2) and reads
// the values back; a value the reader refuses is a command-line error too.
ConverterOptions parse_or_exit(const ConverterProgram& program, int argc, const char* const* argv);

// Writes all of text to standard output; a failure throws std::system_error naming what.
void write_stdout(const std::string& text, const char* what);

// Runs a mode other than Convert: the compression list, the program's man page or its completion
// script. Returns false for Convert.
bool run_print_mode(const ConverterOptions& options, const ConverterProgram& program);

}  // namespace convert
