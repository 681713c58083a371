/*
 * Holds one process-wide sink in an atomic; the release store pairs with the acquire load.
 */
#include "velmor/bases/log.hpp"

namespace velmor::bases::log {

namespace {
std::atomic<Sink> installed{nullptr};
}

void set_sink(Sink sink) { installed.store(sink, std::memory_order_release); }
Sink current_sink() { return installed.load(std::memory_order_acquire); }

}  // namespace velmor::bases::log
