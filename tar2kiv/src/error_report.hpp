// How tar2kiv shows an error and its chain of causes on standard error.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace tar2kiv {

// The error's message, then each cause's (thrown with std::throw_with_nested), outermost first.
std::vector<std::string> error_chain(const std::exception& error);

// "Error: <message>\n", and for causes a blank line, "Caused by:" and one line per cause: indented by four
// spaces when there is one, numbered from 0 in a five-wide field when there are more.
std::string render_error(const std::exception& error);

}  // namespace tar2kiv
