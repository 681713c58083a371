// tar2kiv's command line: TAR_FILE, then the options both converters share.
#pragma once

#include <string_view>

#include "convert/options.hpp"

namespace tar2kiv {

inline constexpr std::string_view program_name = "tar2kiv";

// TAR_FILE, the about line and the man page's own parts. The input read back, TAR_FILE: absent or "-":
// standard input; "http://" or "https://": a URL; otherwise a file.
convert::ConverterProgram program();

}  // namespace tar2kiv
