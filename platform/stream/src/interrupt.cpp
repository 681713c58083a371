#include "platform/stream/interrupt.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace platform::stream {

Interrupt::Interrupt() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw velmor::Error::io_errno(errno);
}

Interrupt::~Interrupt() { ::close(fd_); }

void Interrupt::trigger() {
  triggered_.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  // A full counter is still readable: nothing is lost when this write fails.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void Interrupt::fail() {
  throw velmor::Error(velmor::bases::types::error::IoError::custom(ECANCELED, "the input was interrupted"));
}

}  // namespace platform::stream
