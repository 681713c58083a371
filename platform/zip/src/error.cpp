#include "platform/zip/error.hpp"

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace platform::zip {

void fail_structure(const std::string& what, std::uint64_t offset) {
  throw velmor::Error::format("zip: " + what, offset);
}

void fail_data(const std::string& what) {
  throw velmor::Error(velmor::bases::types::error::IoError::custom(EINVAL, "zip: " + what));
}

}  // namespace platform::zip
