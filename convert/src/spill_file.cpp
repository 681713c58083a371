#include "convert/spill_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "velmor/bases/types/error.hpp"

namespace convert {

namespace {

constexpr std::size_t chunk = 1u << 20;

velmor::bases::io::File open_unlinked(const std::filesystem::path& dir) {
  const std::string where = dir.empty() ? "." : dir.string();
  const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return velmor::bases::io::File(fd, where);
  // Filesystems without O_TMPFILE: a named file, unlinked at once.
  std::string name = where + "/.kiv-spill-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) throw velmor::Error::io_errno_at(errno, where);
  ::unlink(name.c_str());
  return velmor::bases::io::File(named, where);
}

}  // namespace

velmor::bases::io::File spill_to_temporary(velmor::bases::codec::Reader& source, const std::filesystem::path& dir) {
  velmor::bases::io::File file = open_unlinked(dir);
  std::vector<std::uint8_t> buffer(chunk);
  while (const std::size_t n = source.read(buffer)) file.write_all(std::span<const std::uint8_t>(buffer).first(n));
  return file;
}

}  // namespace convert
