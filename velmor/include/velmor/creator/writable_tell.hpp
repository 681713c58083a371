// What is written as a data block followed by a tail record (value stores, entry stores, indexes).
#pragma once

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::creator::private_ {

class WritableTell {
 public:
  virtual ~WritableTell() = default;
  // The data block with its CRC; possibly nothing.
  virtual void write_data(bases::write::private_::OutStream& stream) = 0;
  // Appends the tail record.
  virtual void serialize_tail(bases::write::private_::Serializer& ser) = 0;

  // Writes the data, then the tail and its CRC; returns where the tail lies, its size without
  // the CRC. A tail that a SizedOffset cannot hold is refused before anything of it is written.
  bases::types::SizedOffset write(bases::write::private_::OutStream& stream);
};

}  // namespace velmor::creator::private_
