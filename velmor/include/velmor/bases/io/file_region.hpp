// A region of an open file that a writer copies, with the kernel's help where it can.
#pragma once

#include "velmor/bases/io/file.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::bases::io {

// The file is positioned at the region's first byte; `size` bytes are copied from there.
struct FileRegion {
  types::Size size = 0;
  File file;
};

}  // namespace velmor::bases::io
