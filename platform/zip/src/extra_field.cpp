/*
 * Splits an extra field into its id-and-size records and reads the modification time from a
 * timestamp record.
 */
#include "platform/zip/extra_field.hpp"

#include "platform/zip/le.hpp"

namespace platform::zip {

namespace {
constexpr std::size_t record_header = 4;
constexpr std::uint8_t mtime_present = 0x01;
}  // namespace

std::vector<ExtraField> extra_fields(std::span<const std::uint8_t> extra) {
  std::vector<ExtraField> out;
  std::size_t at = 0;
  while (extra.size() - at >= record_header) {
    const std::uint16_t id = le16(extra, at);
    const std::size_t size = le16(extra, at + 2);
    // A record running past the end stops the walk but keeps those before it; this also keeps at
    // within the field.
    if (extra.size() - at - record_header < size) break;
    out.push_back({id, extra.subspan(at + record_header, size)});
    at += record_header + size;
  }
  return out;
}

std::optional<std::uint32_t> extended_mtime(const ExtraField& field) {
  // One flag byte and a four-byte time.
  if (field.id != extended_timestamp_id || field.data.size() < 5) return std::nullopt;
  if ((field.data[0] & mtime_present) == 0) return std::nullopt;
  return le32(field.data, 1);
}

}  // namespace platform::zip
