// The conversion mode: from the parsed command line to the finished archive.
#pragma once

#include "convert/options.hpp"

namespace tar2kiv {

// Settles the output name (inferring it when --outfile is absent), opens the input (standard input,
// a file or an HTTP(S) URL) and undoes its compression, builds the progress display, converts every tar
// member and has the archive creator write the archive. Throws on failure; causes are chained with
// std::throw_with_nested so that main prints them under "Caused by:".
void convert(const convert::ConverterOptions& cli);

}  // namespace tar2kiv
