// The errors of the zip reader, made in one place: a damaged structure is a Format error at the
// offset of the record it was found in; damaged entry data is an Io error.
#pragma once

#include <cstdint>
#include <string>

namespace platform::zip {

[[noreturn]] void fail_structure(const std::string& what, std::uint64_t offset);
[[noreturn]] void fail_data(const std::string& what);
// An entry whose bytes do not match its CRC-32, whether they were decoded or stored.
[[noreturn]] void fail_crc_mismatch(const std::string& entry_name);

}  // namespace platform::zip
