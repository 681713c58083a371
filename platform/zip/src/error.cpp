/*
 * Throws the zip errors: broken structure as a format error with its file offset, bad entry data
 * as an I/O error carrying EINVAL.
 */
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

void fail_crc_mismatch(const std::string& entry_name) { fail_data("entry " + entry_name + ": CRC-32 mismatch"); }

}  // namespace platform::zip
