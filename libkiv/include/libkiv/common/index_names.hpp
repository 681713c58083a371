// The names of the two indexes a kiv archive has: the creator writes them, the reader looks them up.
#pragma once

#include <string_view>

namespace libkiv::common {

// Every entry, from entry 0.
inline constexpr std::string_view entries_index_name = "kiv_entries";
// The root directory's children; its presence marks a container as a kiv archive.
inline constexpr std::string_view root_index_name = "kiv_root";

}  // namespace libkiv::common
