// How the programs show an error on standard error: "Error: " and its message, then its chain of causes.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace convert {

// The error's message, then each cause's (thrown with std::throw_with_nested), outermost first.
std::vector<std::string> error_chain(const std::exception& error);

// "Error: <message>\n", and for causes a blank line, "Caused by:" and one line per cause: indented by four
// spaces when there is one, numbered from 0 in a five-wide field when there are more.
std::string render_error(const std::exception& error);

// render_error, then the "Kind: " line of the container error behind it: the innermost one of the chain;
// an error of another type is shown as the container error it becomes (kind Io for a system error).
std::string render_container_error(const std::exception& error);

}  // namespace convert
