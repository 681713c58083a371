#include "cli.hpp"

#ifndef KIV_GIT_DESCRIBE
#define KIV_GIT_DESCRIBE "unknown"
#endif

namespace zip2kiv {

namespace cli = platform::cli;

std::string long_version() {
  return std::string(kVersion) + " (git:" KIV_GIT_DESCRIBE ")";
}

cli::Command Cli::command() {
  cli::Command c{std::string(kName)};
  cli::Arg zip_file = cli::Arg::positional("zip_file", "ZIP_FILE").help("Zip file to convert").hint(cli::ValueHint::FilePath);
  c.arg(std::move(required_for_conversion(zip_file)));
  declare(c, true);
  // After the concat-mode group, which sets descriptions of its own.
  c.about("Convert a zip archive into a kiv archive.").long_about(std::nullopt);
  c.version(std::string(kVersion)).long_version(long_version()).author("The kiv developers");
  return c;
}

Cli Cli::from_arg_matches(const cli::Matches& matches) {
  Cli out;
  out.zip_file = matches.value("zip_file");
  out.read(matches);
  return out;
}

}  // namespace zip2kiv
