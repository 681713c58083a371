// How the packs of an archive are arranged into files.
#pragma once

#include <cstdint>

namespace velmor::creator::basic_creator {

enum class ConcatMode : std::uint8_t {
  // One container file holding the content, directory and manifest packs.
  OneFile,
  // A "vmrc" container with the content pack, and a container with the directory and manifest packs.
  TwoFiles,
  // The "vmrc" container, a bare ".vmrd" directory pack, and the bare manifest pack.
  MultipleFiles,
};

}  // namespace velmor::creator::basic_creator
