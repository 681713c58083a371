/*
 * Keeps a fixed table of file paths to delete, built so that a signal handler can walk it without
 * locks or allocation. Remembering a path yields a slot index or -1, forgetting that index frees
 * the slot, and removal unlinks the paths then held.
 */
#include "velmor/bases/io/leftover_files.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace velmor::bases::io::leftover_files {

namespace {

enum State : int { Free, Busy, Held };

struct Slot {
  std::atomic<int> state{Free};
  char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the slots");

Slot slots[capacity];

}  // namespace

int remember(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < capacity; ++i) {
    int expected = Free;
    // Busy claims the slot for one thread and hides it from remove_all until the whole path is
    // copied.
    if (!slots[i].state.compare_exchange_strong(expected, Busy)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(Held);
    return static_cast<int>(i);
  }
  return -1;
}

void forget(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= capacity) return;
  slots[slot].state.store(Free);
}

void remove_all() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == Held) ::unlink(slot.path);
  }
}

}  // namespace velmor::bases::io::leftover_files
