// tar2kiv's command line: its one declaration and the values read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cli/command.hpp"
#include "platform/cli/completion.hpp"
#include "platform/cli/parse.hpp"
#include "velmor/cmd_utils/concat_mode.hpp"
#include "velmor/creator/basic_creator/concat_mode.hpp"
#include "velmor/creator/compression.hpp"

namespace tar2kiv {

inline constexpr std::string_view kName = "tar2kiv";
inline constexpr std::string_view kVersion = "0.4.0-dev.0";
inline constexpr std::string_view kHomepage = "https://kiv.example.org/";

// "0.4.0-dev.0 (git:<the build's git describe>)".
std::string long_version();

struct Cli {
  enum class Mode { ListCompressions, ManPage, Complete, Convert };

  // Absent or "-": standard input; "http://" or "https://": a URL; otherwise a file.
  std::optional<std::string> tar_file;
  std::optional<std::filesystem::path> outfile;
  // Present only when one of the concat-mode flags was given.
  std::optional<velmor::cmd_utils::ConcatMode> concat_mode;
  velmor::creator::Compression compression = velmor::creator::Compression::zstd();
  bool list_compressions = false;
  bool generate_man_page = false;
  std::optional<platform::cli::Shell> generate_complete;

  // A fresh description each call: for parsing, the man page and the completions.
  static platform::cli::Command command();
  // Throws velmor::cmd_utils::MissingArgument or InvalidCompression for matches of another command.
  static Cli from_arg_matches(const platform::cli::Matches& matches);

  // The first that applies: list, man page, completion, conversion.
  Mode mode() const;
  // The creator's mode: one file unless a concat flag was given.
  velmor::creator::basic_creator::ConcatMode creator_concat_mode() const;
};

}  // namespace tar2kiv
