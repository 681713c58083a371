/*
 * Writes an object as its data followed by a serialized tail, and returns the size and offset that
 * let a pointer find that tail.
 */
#include "velmor/creator/writable_tell.hpp"

#include <string>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator::private_ {

using bases::types::SizedOffset;

SizedOffset WritableTell::write(bases::write::private_::OutStream& stream) {
  write_data(stream);
  // Read after write_data, so this is where the tail will start. Both limits are checked before
  // any tail byte is written.
  const bases::types::Offset offset = stream.tell();
  bases::write::private_::Serializer ser(true);
  serialize_tail(ser);
  if (ser.size() > SizedOffset::max_size) {
    throw Error::other("A tail of " + std::to_string(ser.size()) + " bytes is longer than the maximum of " +
                       std::to_string(SizedOffset::max_size));
  }
  if (offset > SizedOffset::max_offset) {
    throw Error::other("A tail at " + bases::types::display_offset(offset) + " lies beyond what a pointer can hold");
  }
  const bases::types::Size size = stream.write_serializer(std::move(ser));
  return SizedOffset{size, offset};
}

}  // namespace velmor::creator::private_
