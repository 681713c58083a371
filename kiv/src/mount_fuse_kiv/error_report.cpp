/*
 * Renders an exception and its nested causes as text. collect walks from the outermost exception
 * inward and appends each message, so the first entry is the error itself and the rest are its
 * causes.
 */
#include "mount_fuse_kiv/error_report.hpp"

#include <cstdio>
#include <vector>

namespace mount_fuse_kiv::inner {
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
    // A cause of another type offers no message and no way further in, so the chain ends here.
    out.emplace_back("unknown error");
  }
}

}  // namespace

std::string render_error(const std::exception& error) {
  std::vector<std::string> chain;
  collect(error, chain);
  std::string out = "Error: " + chain.front() + "\n";
  if (chain.size() == 1) return out;
  out += "\nCaused by:\n";
  if (chain.size() == 2) return out + "    " + chain[1] + "\n";
  for (std::size_t i = 1; i < chain.size(); ++i) {
    char number[32];
    // The numbering leaves out the error itself: chain[1] is shown as cause 0 and chain[2] as
    // cause 1.
    std::snprintf(number, sizeof number, "%5zu: ", i - 1);
    out += number + chain[i] + "\n";
  }
  return out;
}

}  // namespace mount_fuse_kiv::inner
