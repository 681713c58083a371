// The options both converters declare after their input argument, in this order: --outfile, the
// concat-mode group, --compression, --list-compressions, --generate-man-page, --generate-complete.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/cli/command.hpp"
#include "platform/cli/completion.hpp"
#include "platform/cli/parse.hpp"
#include "velmor/cmd_utils/concat_mode.hpp"
#include "velmor/creator/basic_creator/concat_mode.hpp"
#include "velmor/creator/compression.hpp"

namespace convert {

// Ids of the mode flags: an argument required for a conversion is lifted by any of them.
inline constexpr const char* list_compressions_id = "list_compressions";
inline constexpr const char* generate_man_page_id = "generate_man_page";
inline constexpr const char* generate_complete_id = "generate_complete";

struct ConverterOptions {
  enum class Mode { ListCompressions, ManPage, Complete, Convert };

  std::optional<std::filesystem::path> outfile;
  // Present only when one of the concat-mode flags was given.
  std::optional<velmor::cmd_utils::ConcatMode> concat_mode;
  velmor::creator::Compression compression = velmor::creator::Compression::zstd();
  bool list_compressions = false;
  bool generate_man_page = false;
  std::optional<platform::cli::Shell> generate_complete;

  // outfile_required: --outfile is required unless a mode flag is given.
  static void declare(platform::cli::Command& command, bool outfile_required);
  // After declare, which sets descriptions of its own: the about line, the version texts and the author.
  static void describe(platform::cli::Command& command, std::string_view about);
  // Throws velmor::cmd_utils::MissingArgument or InvalidCompression for matches of another command.
  void read(const platform::cli::Matches& matches);

  // The first that applies: list, man page, completion, conversion.
  Mode mode() const;
  // The creator's mode: one file unless a concat flag was given.
  velmor::creator::basic_creator::ConcatMode creator_concat_mode() const;

  // An argument that a conversion needs and the mode flags make optional.
  static platform::cli::Arg& required_for_conversion(platform::cli::Arg& arg);
};

}  // namespace convert
