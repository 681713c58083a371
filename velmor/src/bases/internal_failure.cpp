/*
 * Ends the process on an internal failure, after an optional handler and stderr have received the
 * message.
 */
#include "velmor/bases/internal_failure.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace velmor::bases {

namespace {
std::atomic<InternalFailureHandler> current_handler{nullptr};
}

void set_internal_failure_handler(InternalFailureHandler handler) { current_handler.store(handler); }

void internal_failure(std::string_view message) {
  if (auto handler = current_handler.load()) handler(message);
  // A string_view may lack a terminating zero, so the length is passed.
  std::fprintf(stderr, "internal failure: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace velmor::bases
