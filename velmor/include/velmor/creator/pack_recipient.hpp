// One output file of the writer: an OutStream that can be persisted under its final name.
#pragma once

#include <memory>
#include <string>

#include "velmor/bases/write/out_stream.hpp"

namespace velmor::creator {

class PackRecipient : public bases::write::private_::OutStream {
 public:
  // Persists the file under its final name and returns that name. The object is spent afterwards.
  virtual std::string close_file() = 0;
};

}  // namespace velmor::creator
