// How mount.fuse.kiv shows an error on standard error: readable lines, not the debug text.
#pragma once

#include <exception>
#include <string>

namespace mount_fuse_kiv::inner {

// "Error: <message>\n", and for causes (thrown with std::throw_with_nested) a blank line,
// "Caused by:" and one line per cause: indented by four spaces when there is one, numbered from 0
// in a five-wide field when there are more.
std::string render_error(const std::exception& error);

}  // namespace mount_fuse_kiv::inner
