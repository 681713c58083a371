// A converter's process: the crash reporter, the creator's warnings on standard error and the
// interrupt handlers that remove half-written outputs, then the converter's main.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace convert {

// Runs main through platform::crash::safe_main: an error it throws is printed by render_error, with
// status 1. bin_name names the program in the crash report.
int run_converter(int argc, char** argv, std::string_view bin_name,
                  const std::function<void(int argc, const char* const* argv)>& main,
                  const std::function<std::string(const std::exception&)>& render_error);

}  // namespace convert
