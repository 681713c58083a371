// Large decoded entries go to a nameless temporary file rather than memory, so that an entry that
// expands to more than the machine holds (a zip bomb with truthful sizes) ends in an I/O error at
// worst, never in the process being killed for memory.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/zip/entry_reader.hpp"
#include "velmor/bases/io/file.hpp"

namespace zip2kiv {

// Decoded entries of this size or more are spilled; smaller ones stay in memory.
inline constexpr std::uint64_t kSpillThreshold = 64u << 20;

// Decodes the whole entry (its size and CRC-32 checked) into an unlinked file in `dir` and returns that
// file. Failures are container errors of kind Io.
velmor::bases::io::File spill_to_temporary(platform::zip::EntryReader& entry, const std::filesystem::path& dir);

}  // namespace zip2kiv
