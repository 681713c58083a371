// The roff man page of a command, section 1.
#pragma once

#include <iosfwd>

#include "platform/cli/command.hpp"

namespace platform::cli {

void write_man_page(const Command& command, std::ostream& out);

}  // namespace platform::cli
