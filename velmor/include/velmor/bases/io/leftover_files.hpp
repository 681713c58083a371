// Named temporary files that must not outlive the process: a signal handler or the crash reporter
// removes them, so a registry that those paths can walk without allocating or locking.
#pragma once

#include <cstddef>
#include <string>

namespace velmor::bases::io::leftover_files {

// Files registered at once beyond this are not removed on a signal (only by their owner).
inline constexpr std::size_t capacity = 32;

// Registers `path`; returns the slot to pass to forget, or -1 when the registry is full or the path
// too long to hold.
int remember(const std::string& path);
// The file is gone or persisted: it is no longer the registry's business.
void forget(int slot);
// Unlinks every registered file. Async-signal-safe; callable from any thread.
void remove_all() noexcept;

}  // namespace velmor::bases::io::leftover_files
