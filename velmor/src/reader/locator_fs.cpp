#include "velmor/reader/locator_fs.hpp"

#include <string>
#include <system_error>

#include "velmor/bases/io/file_source.hpp"
#include "velmor/reader/locator_container_pack.hpp"

namespace velmor::reader::locator {

std::optional<bases::parse::Reader> FsLocator::locate(const common::Uuid& uuid,
                                                      std::span<const std::uint8_t> location) const {
  const std::filesystem::path name(std::string(location.begin(), location.end()));
  const std::filesystem::path path = location.empty() ? directory_ : directory_ / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const bases::parse::Reader file(bases::io::FileSource::open(path.string()));
  // A located file holds a container (the content file of the split modes) or one bare pack.
  return open_as_container_pack(file).locate(uuid, location);
}

}  // namespace velmor::reader::locator
