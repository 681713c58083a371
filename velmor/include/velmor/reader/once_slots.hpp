// One once-filled slot per store or pack, shared by the request thread and the decode threads.
// A slot whose bytes were found damaged (a format error: a failed checksum, a bad field) keeps
// that error and gives it again at once, so a damaged block is read and checked only once
// however often it is asked for. Any other failure (an I/O error) leaves the slot empty, and the
// next request tries again.
#pragma once

#include <exception>
#include <mutex>
#include <variant>
#include <vector>

#include "velmor/bases/types/error.hpp"

namespace velmor::reader {

template <class Ptr>
class OnceSlots {
 public:
  explicit OnceSlots(std::size_t count) : slots_(count) {}
  std::size_t size() const { return slots_.size(); }

  // The slot's value, or empty when it was never filled; the slot's damage is rethrown.
  Ptr find(std::size_t idx) const {
    const std::lock_guard lock(mutex_);
    const Slot& slot = slots_[idx];
    if (slot.damage) std::rethrow_exception(slot.damage);
    return slot.value;
  }

  // Runs `make` and keeps what it returns, unless another caller filled the slot meanwhile (its
  // value is kept and returned). A format error thrown by `make` is kept as the slot's damage.
  template <class Make>
  Ptr fill(std::size_t idx, Make&& make) const {
    Ptr fresh;
    try {
      fresh = make();
    } catch (const Error& e) {
      if (std::holds_alternative<bases::types::error::FormatError>(e.kind())) {
        const std::lock_guard lock(mutex_);
        if (!slots_[idx].value) slots_[idx].damage = std::current_exception();
      }
      throw;
    }
    const std::lock_guard lock(mutex_);
    Slot& slot = slots_[idx];
    if (!slot.value) slot.value = std::move(fresh);
    return slot.value;
  }

  // find, then fill on a miss.
  template <class Make>
  Ptr get(std::size_t idx, Make&& make) const {
    if (Ptr value = find(idx)) return value;
    return fill(idx, std::forward<Make>(make));
  }

 private:
  struct Slot {
    Ptr value;
    std::exception_ptr damage;
  };
  mutable std::mutex mutex_;
  mutable std::vector<Slot> slots_;
};

}  // namespace velmor::reader
