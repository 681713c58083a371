// mount.fuse.kiv's man page, section 8: its command line and how the system's mount tool starts it.
#pragma once

#include <iosfwd>

#include "platform/cli/command.hpp"

namespace mount_fuse_kiv {

// The command line with what only the man page shows.
platform::cli::Command man_page_command();

void write_man_page(std::ostream& out);

}  // namespace mount_fuse_kiv
