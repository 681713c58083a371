// zip2kiv's command line: ZIP_FILE, then the options both converters share.
#pragma once

#include <string_view>

#include "convert/options.hpp"

namespace zip2kiv {

inline constexpr std::string_view program_name = "zip2kiv";

// ZIP_FILE, the about line and the man page's own parts. A conversion needs both ZIP_FILE and --outfile.
convert::ConverterProgram program();

}  // namespace zip2kiv
