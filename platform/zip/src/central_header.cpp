#include "platform/zip/central_header.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/extra_field.hpp"
#include "platform/zip/le.hpp"
#include "velmor/bases/record/read.hpp"

namespace platform::zip {

namespace {

constexpr std::uint32_t max32 = 0xFFFFFFFF;
constexpr std::uint16_t max16 = 0xFFFF;

// The zip64 extra field holds, in this order, the values whose 32-bit (16-bit) fields are at their
// maximum: uncompressed size, compressed size, local header offset, disk start.
void apply_zip64(CentralHeader& h, std::uint64_t offset) {
  const bool want_uncompressed = h.uncompressed_size == max32;
  const bool want_compressed = h.compressed_size == max32;
  const bool want_offset = h.local_header_offset == max32;
  const bool want_disk = h.disk_start == max16;
  if (!want_uncompressed && !want_compressed && !want_offset && !want_disk) return;
  for (const ExtraField& f : extra_fields(h.extra)) {
    if (f.id != zip64_extra_id) continue;
    std::size_t at = 0;
    const auto take64 = [&](std::uint64_t& value) {
      if (at + 8 > f.data.size()) fail_structure("zip64 extra field too short", offset);
      value = le64(f.data, at);
      at += 8;
    };
    if (want_uncompressed) take64(h.uncompressed_size);
    if (want_compressed) take64(h.compressed_size);
    if (want_offset) take64(h.local_header_offset);
    if (want_disk) {
      if (at + 4 > f.data.size()) fail_structure("zip64 extra field too short", offset);
      h.disk_start = le32(f.data, at);
    }
    return;
  }
  // Without the field, the maximal values are taken as they stand; the range checks judge them.
}

}  // namespace

CentralHeader CentralHeader::parse(std::span<const std::uint8_t> d, std::size_t& at, std::uint64_t base) {
  const std::uint64_t offset = base + at;
  if (d.size() - at < fixed_size || le32(d, at) != record_signature)
    fail_structure("bad central directory header", offset);
  CentralHeader h = record::read<CentralHeader>(d.subspan(at, fixed_size), offset);
  const std::size_t variable = std::size_t{h.name_size} + h.extra_size + h.comment_size;
  if (d.size() - at - fixed_size < variable) fail_structure("central directory header runs past the directory", offset);
  const auto name = d.subspan(at + fixed_size, h.name_size);
  const auto extra = d.subspan(at + fixed_size + h.name_size, h.extra_size);
  h.name.assign(name.begin(), name.end());
  h.extra.assign(extra.begin(), extra.end());
  at += fixed_size + variable;
  apply_zip64(h, offset);
  return h;
}

}  // namespace platform::zip
