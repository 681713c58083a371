// The conversion mode: from the parsed command line to the finished archive.
#pragma once

#include "convert/options.hpp"

namespace zip2kiv {

// Opens the zip file and reads its central directory, builds the progress display, converts every
// entry in directory order and has the archive creator write the archive. Throws the container error
// of the first failure; a failed conversion leaves no file under the output name.
void convert(const convert::ConverterOptions& cli);

}  // namespace zip2kiv
