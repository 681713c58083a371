/*
 * Takes the mount command from its arguments to a served archive, with the command line, the
 * option check and the mount steps side by side. run puts run_mount under the crash handler;
 * run_mount separates the -o values, parses what is left, checks the values, forks unless in the
 * foreground, and calls inner::mount. The fork has to precede the mount: it carries only the
 * calling thread into the child, so threads started earlier would be missing there. Failures
 * travel as exceptions up to safe_main.
 */
#include "mount_fuse_kiv/inner.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <variant>

#include "libkiv/kiv/kiv.hpp"
#include "libkiv/kiv_fs/kiv_fs.hpp"
#include "mount_fuse_kiv/detach.hpp"
#include "platform/cli/parse.hpp"
#include "convert/error_report.hpp"
#include "platform/crash/safe_main.hpp"
#include "velmor/bases/log.hpp"
#include "velmor/bases/types/error.hpp"

namespace mount_fuse_kiv {
namespace {

namespace cli = platform::cli;
using velmor::Error;

constexpr std::string_view rw_refusal = "kiv cannot be mounted rw";

std::filesystem::path current_directory() {
  std::vector<char> buffer(4096);
  // A path longer than the buffer gives ERANGE and doubles it, from 4096 to 8192 to 16384 bytes;
  // any other error, such as a removed directory, is thrown.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw Error::io_errno(errno);
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer.data());
}

// Values are compared whole: "ro,rw" is not refused.
void check_options(const std::vector<std::string>& options) {
  for (const auto& option : options) {
    if (option == "rw") {
      velmor::bases::log::record(velmor::bases::log::Level::Error, "mount_fuse_kiv", rw_refusal);
      throw Error::other_static(rw_refusal);
    }
  }
}

}  // namespace

namespace inner {

cli::Command Cli::command() {
  cli::Command c{std::string(kName)};
  c.arg(cli::Arg::positional("infile", "INFILE").required().hint(cli::ValueHint::FilePath));
  c.arg(cli::Arg::positional("mountdir", "MOUNTDIR").required().hint(cli::ValueHint::DirPath));
  // run_mount takes the values from split_options, not from the matches; the declaration serves a
  // -o that is left among the words.
  c.arg(cli::Arg::option("option", 'o', "", "OPTION"));
  cli::Arg foreground = cli::Arg::flag("foreground", "");
  foreground.short_name = 'f';
  c.arg(foreground.help("Stay in the foreground (by default the program detaches once mounted)"));
  c.about("A fast, mountable file archive based on Velmor container. Replacement of tar and zip.");
  c.version(std::string(kVersion)).long_version(std::string(kiv::long_version));
  return c;
}

SplitOptions split_options(const std::vector<std::string>& args) {
  SplitOptions out;
  bool values_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Paths and flags such as "-f" pass through here. Once "--" has gone by, "-oro" is an ordinary
    // word too.
    if (values_only || word.rfind("-o", 0) != 0) {
      values_only = values_only || word == "--";
      out.words.push_back(word);
      continue;
    }
    if (word.size() > 2) {
      // "-oro,noauto" gives the single value "ro,noauto"; commas are not split.
      out.options.push_back(word.substr(2));
      continue;
    }
    if (i + 1 == args.size()) {
      out.words.push_back(word);
      continue;
    }
    // The increment steps over the value, so the loop does not examine it again as a word.
    out.options.push_back(args[++i]);
  }
  return out;
}

std::string fsname_of(const std::string& infile) {
  const std::filesystem::path path(infile);
  if (path.is_absolute()) return infile;
  // In /srv/x, "../a.kiv" becomes "/srv/x/../a.kiv": the parts are joined as text, without a look
  // at the file.
  return (current_directory() / path).string();
}

void mount(const std::string& infile, const std::string& mountdir, const std::function<void()>& mounted) {
  auto kiv = libkiv::kiv::Kiv::open(infile);
  // Ownership passes from the archive to the filesystem and then into the mount call, so neither
  // local may be used after its move.
  auto fs = libkiv::kiv_fs::KivFs::create(std::move(kiv));
  const std::string fsname = fsname_of(infile);
  libkiv::kiv_fs::KivFs::mount(std::move(fs), fsname, mountdir, mounted);
}

}  // namespace inner

namespace {

// Parses, checks the options and mounts; the exit status.
int run_mount(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const auto split = inner::split_options(args);
  const auto command = inner::Cli::command();
  auto parsed = cli::try_parse(command, split.words);
  if (const auto* finished = std::get_if<cli::Finished>(&parsed)) return cli::finish(*finished);
  const auto& matches = std::get<cli::Matches>(parsed);
  inner::Cli options{*matches.value("infile"), *matches.value("mountdir"), split.options, matches.flag("foreground")};
  // Checked before the fork, so a refused rw is raised in the process that the caller started.
  check_options(options.options);
  // Started by mount(8) or from fstab, the command must return once mounted.
  inner::Detach detach;
  if (!options.foreground) {
    if (const auto status = detach.start()) return *status;
  }
  // The lambda holds a reference to `detach`, so `detach` has to live until mount returns. In the
  // foreground the call to mounted() does nothing.
  inner::mount(options.infile, options.mountdir, [&] { detach.mounted(); });
  return cli::exit_status::kSuccess;
}

}  // namespace

int run(int argc, char** argv) {
  return platform::crash::safe_main(
      argc, argv,
      {.metadata = {std::string(kCrashName), std::string(kVersion), std::string(kHomepage)},
       .prepare = {},
       .run = run_mount,
       .render_error = convert::render_container_error});
}

}  // namespace mount_fuse_kiv
