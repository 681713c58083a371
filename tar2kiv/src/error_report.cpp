#include "error_report.hpp"

#include <fmt/format.h>

namespace tar2kiv {

namespace {

void collect(const std::exception& e, std::vector<std::string>& out) {
  out.emplace_back(e.what());
  // A nested_exception made outside a handler holds nothing; rethrowing that would terminate.
  const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  if (nested == nullptr || nested->nested_ptr() == nullptr) return;
  try {
    nested->rethrow_nested();
  } catch (const std::exception& cause) {
    collect(cause, out);
  } catch (...) {
    out.emplace_back("unknown error");
  }
}

// Lines after the first of a message, indented to stand under its first line.
std::string indent_rest(const std::string& message, std::size_t indent) {
  std::string out;
  for (const char c : message) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

}  // namespace

std::vector<std::string> error_chain(const std::exception& error) {
  std::vector<std::string> out;
  collect(error, out);
  return out;
}

std::string render_error(const std::exception& error) {
  const std::vector<std::string> chain = error_chain(error);
  std::string out = "Error: " + chain.front() + "\n";
  if (chain.size() == 1) return out;
  out += "\nCaused by:\n";
  if (chain.size() == 2) return out + "    " + indent_rest(chain[1], 4) + "\n";
  for (std::size_t i = 1; i < chain.size(); ++i) {
    out += fmt::format("{:>5}: ", i - 1) + indent_rest(chain[i], 7) + "\n";
  }
  return out;
}

}  // namespace tar2kiv
