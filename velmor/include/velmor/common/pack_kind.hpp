// The one-byte kind of a pack: the ASCII code of a letter.
#pragma once

#include <cstdint>

namespace velmor::common {

enum class PackKind : std::uint8_t {
  Container = 'C',
  Content = 'c',
  Directory = 'd',
  Manifest = 'm',
};

}  // namespace velmor::common
