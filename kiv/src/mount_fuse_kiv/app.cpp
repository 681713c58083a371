/*
 * Runs the mount command under the crash handler. run hands run_mount to safe_main; run_mount
 * splits off the -o values, parses the rest, refuses rw, detaches unless -f was given, and mounts.
 * Errors from these steps are thrown, and convert::render_container_error is given to safe_main to
 * render them.
 */
#include "mount_fuse_kiv/app.hpp"

#include <variant>

#include "convert/error_report.hpp"
#include "mount_fuse_kiv/cli.hpp"
#include "mount_fuse_kiv/detach.hpp"
#include "mount_fuse_kiv/mount.hpp"
#include "platform/cli/parse.hpp"
#include "platform/crash/safe_main.hpp"

namespace mount_fuse_kiv {
namespace {

namespace cli = platform::cli;

// Parses, checks the options and mounts; the exit status.
int run_mount(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const auto split = split_options(args);
  const auto command = Cli::command();
  auto parsed = cli::try_parse(command, split.words);
  if (const auto* finished = std::get_if<cli::Finished>(&parsed)) return cli::finish(*finished);
  const auto& matches = std::get<cli::Matches>(parsed);
  // Both positionals are declared required, so a parse that gives matches has them and the
  // dereferences hold.
  Cli options{*matches.value("infile"), *matches.value("mountdir"), split.options, matches.flag("foreground")};
  check_options(options.options);
  // Started by mount(8) or from fstab, the command must return once mounted.
  Detach detach;
  if (!options.foreground) {
    // Only the parent gets a status, and it leaves here; the child goes on to mount.
    if (const auto status = detach.start()) return *status;
  }
  // If mount throws, unwinding destroys `detach`, which closes the pipe and lets the waiting
  // parent collect the child's status.
  mount(options.infile, options.mountdir, [&] { detach.mounted(); });
  return cli::exit_status::success;
}

}  // namespace

int run(int argc, char** argv) {
  return platform::crash::safe_main(
      argc, argv,
      {.metadata = {std::string(crash_name), std::string(program_version), std::string(program_homepage)},
       .prepare = {},
       .run = run_mount,
       .render_error = convert::render_container_error});
}

}  // namespace mount_fuse_kiv
