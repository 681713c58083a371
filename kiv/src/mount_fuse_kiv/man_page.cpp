/*
 * Builds the man page from the command line that the program really parses, so the two share one
 * declaration of the arguments. man_page_command takes Cli::command, adds texts to its arguments
 * and fills in its ManPage; write_man_page renders the result. Each call works on a command of its
 * own, so these additions do not reach the one that run_mount parses with.
 */
#include "mount_fuse_kiv/man_page.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "mount_fuse_kiv/cli.hpp"
#include "platform/cli/man_page.hpp"

namespace mount_fuse_kiv {

namespace cli = platform::cli;

cli::Command man_page_command() {
  cli::Command c = Cli::command();
  // The arguments have no help of their own; the man page says what they are.
  const auto describe = [&](std::string_view id, std::string text) {
    // An id that the command does not declare is passed over, so a renamed argument loses its text
    // without an error.
    if (cli::Arg* a = c.find(id)) a->man(std::move(text));
  };
  describe("infile", "The kiv archive to mount.");
  describe("mountdir", "The directory to mount it on; it must exist.");
  // Follows check_options, which refuses only the exact value rw; a change there must be repeated
  // in this text.
  describe("option",
           "A mount option, or several separated by commas; repeatable. The value rw is refused: an archive is "
           "mounted read-only. Every other value is accepted and has no effect.");

  cli::ManPage& man = c.man_page();
  // Section 8 is the one for system administration commands, where mount(8) is found too.
  man.section = 8;
  const bool declares_foreground =
      std::any_of(c.args().begin(), c.args().end(), [](const cli::Arg& a) { return a.short_name == 'f'; });
  // -f becomes an extra option only when the command does not declare it, so the page does not
  // list it twice.
  if (!declares_foreground) {
    cli::Arg foreground = cli::Arg::flag("foreground", "");
    foreground.short_form('f').man(
        "Stay in the foreground until the archive is unmounted, instead of going to "
        "the background once it is mounted.");
    man.extra_options.push_back(std::move(foreground));
  }
  // Appended, so sections already in the ManPage are kept, whereas the lists below are replaced
  // whole.
  man.sections.push_back(
      {"Mounting",
       {"The archive is served read-only, with the permissions that it records, until the directory is unmounted. "
        "The system's mount tool starts this program for the filesystem type fuse.kiv, so an archive is mounted "
        "with mount -t fuse.kiv or by a line of /etc/fstab, and unmounted with umount or fusermount3 -u.",
        "The mounted filesystem has the type fuse.kiv and as its source the archive's absolute path."}});
  man.exit_statuses = {
      {0, "The archive was mounted and has been unmounted, or the help or version was printed."},
      {1, "An error: the archive could not be opened or mounted, or rw was asked for. Nothing was mounted."},
      {2, "The command line was refused."},
      {101, "An internal failure; a report file was written to the temporary directory."},
  };
  man.examples = {
      {"Mount an archive, then unmount it:", {"mount -t fuse.kiv -o ro linux.kiv /mnt/linux", "umount /mnt/linux"}},
      {"Mount it without the mount tool, staying in the foreground until unmounted from another terminal:",
       {"mount.fuse.kiv -f linux.kiv /mnt/linux"}},
      {"A line of /etc/fstab that lets \"mount /mnt/a\" mount the archive on demand (give its absolute path):",
       {"/srv/a.kiv /mnt/a fuse.kiv ro,noauto 0 0"}},
  };
  man.see_also = {"tar2kiv(1)", "zip2kiv(1)", "mount(8)", "umount(8)", "fstab(5)", "fusermount3(1)"};
  return c;
}

void write_man_page(std::ostream& out) { cli::write_man_page(man_page_command(), out); }

}  // namespace mount_fuse_kiv
