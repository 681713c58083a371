#include "platform/stream/file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace platform::stream {

std::unique_ptr<FileReader> FileReader::open(const std::string& path) {
  return std::make_unique<FileReader>(velmor::bases::io::File::open_read(path));
}

std::unique_ptr<FileReader> FileReader::standard_input() {
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw velmor::Error::io_errno(errno);
  return std::make_unique<FileReader>(velmor::bases::io::File(fd, "standard input"));
}

}  // namespace platform::stream
