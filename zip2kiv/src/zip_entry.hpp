// Zip entries as archive entries: the name rules, the modification time and the mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libkiv/create/entry_def.hpp"
#include "platform/zip/entry.hpp"

namespace zip2kiv {

// The archive entry made from one zip entry.
using ZipEntry = libkiv::create::EntryDef;

inline constexpr std::string_view invalid_path = "Invalid path";
// The modes of entries whose attributes give none: a directory must stay enterable.
inline constexpr std::uint64_t default_mode = 0644;
inline constexpr std::uint64_t default_dir_mode = 0755;

// An entry's path after the name rules: "/"-separated components (a backslash is an ordinary
// character), repeated and trailing "/" and every "." dropped, ".." kept as a name.
struct EntryPath {
  enum class Status {
    Ok,
    Skip,     // nothing left ("./"), or ends in "..": there is no name to give the entry
    Invalid,  // a NUL, absolute, or ".." above the top
  };
  Status status = Status::Ok;
  std::string path;
};
EntryPath entry_path(std::string_view name);

// The last extended-timestamp field's modification time, else the valid MS-DOS date and time read as
// UTC, else 0.
std::uint64_t entry_mtime(const platform::zip::Entry& entry);

// The mode the zip reader derives, else default_dir_mode for a directory and default_mode for a file.
std::uint64_t entry_mode(const platform::zip::Entry& entry);

}  // namespace zip2kiv
