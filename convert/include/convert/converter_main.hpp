// A converter's process: the crash reporter, the creator's warnings on standard error and the
// interrupt handlers that remove half-written outputs, then the command line and the mode it selects.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "convert/options.hpp"

namespace convert {

// Runs through platform::crash::safe_main: parses the program's command line (help, version and
// command-line errors end the process here, with status 0 or 2), then prints what a mode asks for or
// converts. An error either throws is printed by render_error, with status 1.
int run_converter(int argc, char** argv, const ConverterProgram& program,
                  const std::function<void(const ConverterOptions& options)>& convert,
                  const std::function<std::string(const std::exception&)>& render_error);

}  // namespace convert
