/*
 * Decodes the fixed part of the end record, leaving field layout to record::read.
 */
#include "platform/zip/end_of_central_directory.hpp"

#include "velmor/bases/record/read.hpp"

namespace platform::zip {

EndOfCentralDirectory EndOfCentralDirectory::parse(std::span<const std::uint8_t> bytes) {
  return record::read<EndOfCentralDirectory>(bytes);
}

}  // namespace platform::zip
