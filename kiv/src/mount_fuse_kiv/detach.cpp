/*
 * Keeps the starting command waiting on a pipe until its forked child has mounted or ended. start
 * leaves the write end with the child; one byte from mounted means success, while end of file
 * without it sends the parent to the child's exit status.
 */
#include "mount_fuse_kiv/detach.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace mount_fuse_kiv {
namespace {

constexpr char mounted_byte = 'm';

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int wait_for(pid_t child, int ready_fd) {
  char byte = 0;
  ssize_t n = 0;
  do {
    n = ::read(ready_fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  ::close(ready_fd);
  // The child serves on alone: it is not waited for.
  if (n == 1 && byte == mounted_byte) return 0;
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and counts as 1.
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  return 1;
}

}  // namespace

std::optional<int> Detach::start() {
  int fds[2];
  // Close-on-exec keeps the write end out of programs that the child may execute; a copy held
  // there would delay the end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw velmor::Error::io_errno(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw velmor::Error::io_errno(error);
  }
  // The parent drops its own write end before reading, otherwise it would never see end of file.
  if (child > 0) {
    ::close(fds[1]);
    return wait_for(child, fds[0]);
  }
  ::close(fds[0]);
  ready_fd_ = fds[1];
  return std::nullopt;
}

void Detach::mounted() {
  // Without a call to start, as in the foreground, there is no one to tell, and the session and
  // standard streams stay as they are.
  if (ready_fd_ < 0) return;
  const char byte = mounted_byte;
  while (::write(ready_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
  close_fd(ready_fd_);
  // Away from the terminal and the caller's session: its hang-up no longer reaches the mount.
  ::setsid();
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
  // If a standard stream was closed on entry, open may return 0, 1 or 2; that descriptor is now a
  // standard stream and must stay open.
  if (null > STDERR_FILENO) ::close(null);
}

Detach::~Detach() { close_fd(ready_fd_); }

}  // namespace mount_fuse_kiv
