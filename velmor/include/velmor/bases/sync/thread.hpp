// Starting named threads.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "velmor/bases/internal_failure.hpp"

namespace velmor::bases::sync {

// Names the calling thread, cut to the 15 characters the kernel keeps.
void set_current_thread_name(std::string_view name);

// Starts `body` on a new thread named `name` (an empty name keeps the inherited one). A thread
// that cannot be started is an internal failure.
template <class Body>
std::thread spawn(std::string name, Body&& body) {
  try {
    return std::thread([name = std::move(name), body = std::forward<Body>(body)]() mutable {
      if (!name.empty()) set_current_thread_name(name);
      body();
    });
  } catch (const std::system_error&) {
    internal_failure("Success to launch thread");
  }
}

}  // namespace velmor::bases::sync
