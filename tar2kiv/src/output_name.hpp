// The archive's name: --outfile as typed, or inferred from the input's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tar2kiv {

inline constexpr std::string_view cannot_infer_name =
    "Cannot infer kiv name from input name. Please give a output filename with `--outfile` option.";

struct OutputName {
  std::string path;
  bool inferred = false;  // then the program says which name it chose
};

// The input's name with its last two extensions replaced by "kiv": next to a local file, in the current
// directory for an http: or https: address. None for standard input ("-"), for a name without a last
// component (such as one ending in ".."), and when the result would be the input itself.
std::optional<std::string> infer_output_name(std::string_view tar_file);

// --outfile when given, else the inferred name. Throws std::runtime_error(cannot_infer_name) when there is
// none.
OutputName settle_output_name(const std::optional<std::string>& tar_file,
                              const std::optional<std::filesystem::path>& outfile);

}  // namespace tar2kiv
