// mount.fuse.kiv's command line: its names, its arguments and the -o values it takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/version.hpp"
#include "platform/cli/command.hpp"

namespace mount_fuse_kiv {

inline constexpr std::string_view program_name = "mount.fuse.kiv";
inline constexpr std::string_view crash_name = "kiv";
inline constexpr std::string_view program_version = kiv::version;
inline constexpr std::string_view program_homepage = kiv::homepage;

struct Cli {
  std::string infile;
  std::string mountdir;
  // Every -o value, in the order given.
  std::vector<std::string> options;
  // -f: serve in the foreground; otherwise the program detaches once mounted.
  bool foreground = false;

  static platform::cli::Command command();
};

// The -o values taken out of the words (args without the program name): "-o VALUE" and
// "-oVALUE", before any "--". What is left goes to the parser; a last "-o" without a value stays,
// for the parser to refuse.
struct SplitOptions {
  std::vector<std::string> words;
  std::vector<std::string> options;
};
SplitOptions split_options(const std::vector<std::string>& args);

// Refuses the -o value "rw" (kind Other "kiv cannot be mounted rw"); the others are accepted.
void check_options(const std::vector<std::string>& options);

}  // namespace mount_fuse_kiv
