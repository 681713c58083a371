#include "cli.hpp"

#ifndef KIV_GIT_DESCRIBE
#define KIV_GIT_DESCRIBE "unknown"
#endif

namespace tar2kiv {

namespace cli = platform::cli;

std::string long_version() {
  return std::string(kVersion) + " (git:" KIV_GIT_DESCRIBE ")";
}

cli::Command Cli::command() {
  cli::Command c{std::string(kName)};
  c.arg(cli::Arg::positional("tar_file", "TAR_FILE").help("Tar file to convert").hint(cli::ValueHint::FilePath));
  declare(c, false);
  // After the concat-mode group, which sets descriptions of its own.
  c.about("Convert a tar archive into a kiv archive.").long_about(std::nullopt);
  c.version(std::string(kVersion)).long_version(long_version()).author("The kiv developers");
  return c;
}

Cli Cli::from_arg_matches(const cli::Matches& matches) {
  Cli out;
  out.tar_file = matches.value("tar_file");
  out.read(matches);
  return out;
}

}  // namespace tar2kiv
