// mount.fuse.kiv: its command line, and the steps from an archive path to a served mount.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/version.hpp"
#include "platform/cli/command.hpp"

namespace mount_fuse_kiv {

inline constexpr std::string_view kName = "mount.fuse.kiv";
inline constexpr std::string_view kCrashName = "kiv";
inline constexpr std::string_view kVersion = kiv::version;
inline constexpr std::string_view kHomepage = kiv::homepage;

namespace inner {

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

// The current directory joined with the archive path as typed: absolute, nothing resolved. An
// absolute path is kept as it is. The working directory that cannot be determined is kind Io.
std::string fsname_of(const std::string& infile);

// Opens the archive, builds the filesystem and serves it on `mountdir` until unmounted;
// `mounted` runs once the kernel has the mount.
void mount(const std::string& infile, const std::string& mountdir, const std::function<void()>& mounted = {});

}  // namespace inner

// The process: the crash reporter, then the command line and the mount, with its error printed on
// standard error; the exit status.
int run(int argc, char** argv);

}  // namespace mount_fuse_kiv
