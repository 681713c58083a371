/*
 * Renders an exception and its nested causes as text. One recursive walk serves both uses:
 * error_chain collects the messages for render_error, and render_container_error searches the same
 * chain for the container error to describe below them.
 */
#include "convert/error_report.hpp"

#include <fmt/format.h>

#include <system_error>

#include "velmor/bases/types/error.hpp"

namespace convert {

namespace {

// Calls visit for the error and each nested cause, outermost first.
template <class Visit>
void walk(const std::exception& e, const Visit& visit) {
  visit(&e);
  // A nested_exception made outside a handler holds nothing; rethrowing that would terminate.
  const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  if (nested == nullptr || nested->nested_ptr() == nullptr) return;
  try {
    nested->rethrow_nested();
  } catch (const std::exception& cause) {
    // Recursing inside the handler keeps this cause alive while it and its own causes are visited.
    walk(cause, visit);
  } catch (...) {
    // A cause that is no std::exception is reported as null and ends the walk, so visitors must
    // accept null.
    visit(nullptr);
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

velmor::Error as_container_error(const std::exception& error) {
  namespace err = velmor::bases::types::error;
  if (const auto* e = dynamic_cast<const velmor::Error*>(&error)) return *e;
  if (const auto* e = dynamic_cast<const std::system_error*>(&error)) {
    return velmor::Error(err::IoError::custom(e->code().value(), e->what()));
  }
  return velmor::Error::from_exception(error);
}

}  // namespace

std::vector<std::string> error_chain(const std::exception& error) {
  std::vector<std::string> out;
  // The error itself is visited first, so the list is never empty and render_error may take its
  // front.
  walk(error, [&](const std::exception* e) { out.emplace_back(e != nullptr ? e->what() : "unknown error"); });
  return out;
}

std::string render_error(const std::exception& error) {
  const std::vector<std::string> chain = error_chain(error);
  std::string out = "Error: " + chain.front() + "\n";
  if (chain.size() == 1) return out;
  out += "\nCaused by:\n";
  if (chain.size() == 2) return out + "    " + indent_rest(chain[1], 4) + "\n";
  for (std::size_t i = 1; i < chain.size(); ++i) {
    // The field of five and ": " make seven columns, hence the indent of 7; the first cause starts
    // with "    0: ".
    out += fmt::format("{:>5}: ", i - 1) + indent_rest(chain[i], 7) + "\n";
  }
  return out;
}

std::string render_container_error(const std::exception& error) {
  const std::exception* innermost = &error;
  walk(error, [&](const std::exception* e) {
    // Later matches replace earlier ones, so the deepest wins; without a match the outermost error
    // is converted instead.
    if (e != nullptr && dynamic_cast<const velmor::Error*>(e) != nullptr) innermost = e;
  });
  return render_error(error) + as_container_error(*innermost).debug();
}

}  // namespace convert
