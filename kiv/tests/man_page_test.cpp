// mount.fuse.kiv's man page: lint-clean, in section 8, with the ways to mount and unmount.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support/man_lint.hpp"
#include "test_support/temp_dir.hpp"
#include "mount_fuse_kiv/man_page.hpp"

namespace {

// Writes the generated page to a temporary file, since the linters take a path, then checks the
// linters' messages and the rendered text. The linter results are checked before the skip, so they
// count even without groff.
TEST(MountManPage, IsLintCleanWithEverySection) {
  const kiv_test::TempDir d;
  std::ostringstream page;
  mount_fuse_kiv::write_man_page(page);
  EXPECT_EQ(page.str().rfind(".TH MOUNT.FUSE.KIV 8 20", 0), 0u) << page.str().substr(0, 80);
  std::ofstream(d.path / "mount.fuse.kiv.8") << page.str();
  const kiv_test::ManLint lint = kiv_test::lint_man_page(d.path / "mount.fuse.kiv.8");
  EXPECT_EQ(lint.mandoc, "");
  EXPECT_EQ(lint.groff, "");
  if (lint.text.empty()) GTEST_SKIP() << "groff is not installed";
  std::size_t at = 0;
  for (const char* s :
       {"NAME", "mount.fuse.kiv - A fast, mountable file archive", "SYNOPSIS", "<INFILE> <MOUNTDIR> [-o OPTION]",
        "ARGUMENTS", "The kiv archive to mount.", "OPTIONS", "-o OPTION", "The value rw is refused", "-f",
        "Stay in the foreground", "EXIT STATUS", "EXAMPLES", "mount -t fuse.kiv -o ro linux.kiv /mnt/linux",
        "umount /mnt/linux", "fuse.kiv ro,noauto 0 0", "SEE ALSO", "tar2kiv(1), zip2kiv(1), mount(8)"}) {
    // The search resumes at the previous match, so the strings must appear in this order; "-o
    // OPTION" is thus sought after the OPTIONS heading, not in the synopsis.
    const std::size_t found = lint.text.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << "\n" << lint.text;
    at = found;
  }
}

}  // namespace
