// What a converter hands the archive creator for one member of its input.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "velmor/bases/types.hpp"

namespace libkiv::create {

struct DirKind {};
struct FileKind {
  std::uint64_t size = 0;
  velmor::bases::types::ContentAddress content;
};
struct LinkKind {
  std::string target;
};
using EntryKind = std::variant<DirKind, FileKind, LinkKind>;

struct EntryDef {
  // Components separated by "/", no leading "/"; the last one is the entry's name.
  std::string path;
  EntryKind kind;
  std::uint64_t uid = 0;
  std::uint64_t gid = 0;
  std::uint64_t mode = 0;
  // Seconds since the Unix epoch.
  std::uint64_t mtime = 0;
};

}  // namespace libkiv::create
