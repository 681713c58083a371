// A way to wake a read of the input that waits for bytes, from another thread: a failed conversion ends
// at once, whatever its input is doing.
#pragma once

#include <atomic>

namespace platform::stream {

class Interrupt {
 public:
  // An eventfd; an Io error when the system gives none.
  Interrupt();
  ~Interrupt();
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;

  // From any thread: every read that waits, and every later one, fails with interrupted_error().
  void trigger();
  bool triggered() const { return triggered_.load(std::memory_order_acquire); }
  // Readable once triggered: waits poll it beside their own descriptor.
  int fd() const { return fd_; }

  // Thrown by the interrupted read: an Io error (ECANCELED).
  [[noreturn]] static void fail();

 private:
  int fd_ = -1;
  std::atomic<bool> triggered_{false};
};

}  // namespace platform::stream
