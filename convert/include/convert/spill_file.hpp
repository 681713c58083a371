// Large member or entry data that cannot be read from the input where it lies (a compressed or
// streamed input, a decoded zip entry) waits in a nameless temporary file beside the output rather
// than in memory, so that a member larger than the machine holds ends in an I/O error at worst,
// never in the process being killed for memory.
#pragma once

#include <cstdint>
#include <filesystem>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/file.hpp"

namespace convert {

// Data of this size or more is never held in memory whole; smaller data is.
inline constexpr std::uint64_t spill_threshold = 64u << 20;

// Copies `source` to its end into an unnamed file in `dir` (the current directory when empty) and
// returns that file. Failures are container errors of kind Io.
velmor::bases::io::File spill_to_temporary(velmor::bases::codec::Reader& source, const std::filesystem::path& dir);

}  // namespace convert
