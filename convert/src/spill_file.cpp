/*
 * Copies a reader into an unnamed file in `dir`, 1 MiB at a time until a read gives 0 bytes, so
 * the buffer stays the same size however long the input is.
 */
#include "convert/spill_file.hpp"

#include <vector>

namespace convert {

namespace {

constexpr std::size_t chunk = 1u << 20;

}  // namespace

velmor::bases::io::File spill_to_temporary(velmor::bases::codec::Reader& source, const std::filesystem::path& dir) {
  velmor::bases::io::File file = velmor::bases::io::File::open_unnamed(dir.string());
  std::vector<std::uint8_t> buffer(chunk);
  while (const std::size_t n = source.read(buffer)) file.write_all(std::span<const std::uint8_t>(buffer).first(n));
  return file;
}

}  // namespace convert
