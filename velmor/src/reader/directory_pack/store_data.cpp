/*
 * Finds a store's data, which lies directly before its checksum and tail: with a four-byte
 * checksum, a tail at 100 and size 20 start the data at 76.
 */
#include "velmor/reader/directory_pack/store_data.hpp"

#include <string>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::reader::directory_pack {

bases::parse::CheckReader store_data(const bases::parse::Reader& pack, bases::types::Offset tail_offset,
                                     bases::types::Size size, const char* what) {
  // The first test keeps the subtraction in the second from underflowing.
  if (size > tail_offset || tail_offset - size < bases::crc::crc_size) {
    throw Error::format(std::string(what) + " data (" + bases::types::display_size(size) + ") lies before its pack",
                        tail_offset);
  }
  return pack.create_check_reader(tail_offset - bases::crc::crc_size - size, size);
}

}  // namespace velmor::reader::directory_pack
