/*
 * Names the calling thread, cut to 15 bytes because Linux refuses names longer than 16 with the
 * null.
 */
#include "velmor/bases/sync/thread.hpp"

#include <pthread.h>

#include <algorithm>

namespace velmor::bases::sync {

namespace {
constexpr std::size_t max_name_length = 15;
}

void set_current_thread_name(std::string_view name) {
  const std::string cut(name.substr(0, std::min(name.size(), max_name_length)));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace velmor::bases::sync
