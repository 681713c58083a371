// A broken invariant or programming error: never an input error.
#pragma once

#include <string_view>

namespace velmor::bases {

using InternalFailureHandler = void (*)(std::string_view message);

// The crash reporter installs itself here; until then the message goes to stderr and the process aborts.
void set_internal_failure_handler(InternalFailureHandler handler);

[[noreturn]] void internal_failure(std::string_view message);

}  // namespace velmor::bases
