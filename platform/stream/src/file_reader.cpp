/*
 * Reads bytes from a file, a pipe or standard input, so that a blocked read can be ended from
 * elsewhere. The constructor drops the interrupt for a regular file; for other kinds, read() first
 * waits in wait_readable() on both descriptors and throws once the interrupt has fired.
 */
#include "platform/stream/file_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace platform::stream {
namespace {

bool is_regular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileReader::FileReader(velmor::bases::io::File file, std::shared_ptr<Interrupt> interrupt)
    : file_(std::move(file)), interrupt_(is_regular(file_.fd()) ? nullptr : std::move(interrupt)) {}

std::unique_ptr<FileReader> FileReader::open(const std::string& path, std::shared_ptr<Interrupt> interrupt) {
  return std::make_unique<FileReader>(velmor::bases::io::File::open_read(path), std::move(interrupt));
}

std::unique_ptr<FileReader> FileReader::standard_input(std::shared_ptr<Interrupt> interrupt) {
  // The duplicate gives File a descriptor number apart from standard input's own, and programs
  // started by exec do not inherit it.
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw velmor::Error::io_errno(errno);
  return std::make_unique<FileReader>(velmor::bases::io::File(fd, "standard input"), std::move(interrupt));
}

void FileReader::wait_readable() const {
  pollfd fds[2] = {{file_.fd(), POLLIN, 0}, {interrupt_->fd(), POLLIN, 0}};
  for (;;) {
    if (interrupt_->triggered()) Interrupt::fail();
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw velmor::Error::io_errno(errno);
    // The interrupt is checked before the data, so it wins when both are ready.
    if (fds[1].revents != 0) Interrupt::fail();
    // Readable, at its end, or failed: the read tells which.
    if (fds[0].revents != 0) return;
  }
}

std::size_t FileReader::read(std::span<std::uint8_t> buffer) {
  if (interrupt_ && !buffer.empty()) wait_readable();
  return file_.read(buffer);
}

}  // namespace platform::stream
