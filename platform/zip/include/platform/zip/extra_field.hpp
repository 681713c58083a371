// Extra fields: a list of (header id, size, data) records after an entry's name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::zip {

inline constexpr std::uint16_t zip64_extra_id = 0x0001;
inline constexpr std::uint16_t extended_timestamp_id = 0x5455;
inline constexpr std::uint16_t unicode_path_id = 0x7075;

struct ExtraField {
  std::uint16_t id = 0;
  std::span<const std::uint8_t> data;
};

// The well-formed records in order; a record that runs past the end ends the list.
std::vector<ExtraField> extra_fields(std::span<const std::uint8_t> extra);

// The extended-timestamp record: a flags byte (bit 0: modification time present) and then the times
// present, modification time first, each an unsigned 32-bit count of seconds since 1970.
std::optional<std::uint32_t> extended_mtime(const ExtraField& field);

}  // namespace platform::zip
