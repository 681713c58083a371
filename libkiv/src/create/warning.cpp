/*
 * Sends warnings to one sink shared by the whole process; the pointer is atomic, so it can be set
 * while other threads emit, and without a sink a warning is dropped.
 */
#include "libkiv/create/warning.hpp"

#include <atomic>
#include <cstdio>
#include <string>

#include "velmor/bases/text.hpp"

namespace libkiv::create::warning {

namespace {
std::atomic<Sink> installed{nullptr};
}

void set_sink(Sink sink) { installed.store(sink, std::memory_order_release); }

void emit(std::string_view text) {
  if (const Sink sink = installed.load(std::memory_order_acquire)) sink(text);
}

void print_to_stderr(std::string_view text) {
  std::string line = "Warning: ";
  line.append(text);
  line += '\n';
  // The line is built first and written in one call, so its parts are not separated by other
  // output to stderr.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string shown_path(std::string_view path) {
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Only control bytes lead to quoting; bytes from 0x80 up pass, so UTF-8 names stay readable.
    if (byte < 0x20 || byte == 0x7F) return velmor::bases::text::quote(path);
  }
  return std::string(path);
}

}  // namespace libkiv::create::warning
