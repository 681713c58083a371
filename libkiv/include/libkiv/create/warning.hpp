// Warnings of the archive creator: members it stores, but not as the user may expect. A program
// installs the sink that prints them; without one they are dropped.
#pragma once

#include <string>
#include <string_view>

namespace libkiv::create::warning {

using Sink = void (*)(std::string_view text);

void set_sink(Sink sink);
void emit(std::string_view text);

// Writes "Warning: " and the text as one line on standard error.
void print_to_stderr(std::string_view text);

// A member's path as warnings and errors show it: as it is, or quoted with escapes when it holds
// control characters, so that it cannot break or forge a line.
std::string shown_path(std::string_view path);

}  // namespace libkiv::create::warning
