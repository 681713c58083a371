#include "platform/zip/central_header.hpp"

#include "platform/zip/error.hpp"
#include "platform/zip/extra_field.hpp"
#include "platform/zip/le.hpp"

namespace platform::zip {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;

// The zip64 extra field holds, in this order, the values whose 32-bit (16-bit) fields are at their
// maximum: uncompressed size, compressed size, local header offset, disk start.
void apply_zip64(CentralHeader& h, std::uint64_t offset) {
  const bool want_uncompressed = h.uncompressed_size == kMax32;
  const bool want_compressed = h.compressed_size == kMax32;
  const bool want_offset = h.local_header_offset == kMax32;
  const bool want_disk = h.disk_start == kMax16;
  if (!want_uncompressed && !want_compressed && !want_offset && !want_disk) return;
  for (const ExtraField& f : extra_fields(h.extra)) {
    if (f.id != kZip64ExtraId) continue;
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
  if (d.size() - at < kSize || le32(d, at) != kSignature) fail_structure("bad central directory header", offset);
  const auto f = d.subspan(at, kSize);
  CentralHeader h;
  h.version_made_by = le16(f, kVersionMadeBy);
  h.flags = le16(f, kFlags);
  h.method = le16(f, kMethod);
  h.dos_time = le16(f, kTime);
  h.dos_date = le16(f, kDate);
  h.crc32 = le32(f, kCrc);
  h.compressed_size = le32(f, kCompressedSize);
  h.uncompressed_size = le32(f, kUncompressedSize);
  const std::size_t name_size = le16(f, kNameSize);
  const std::size_t extra_size = le16(f, kExtraSize);
  const std::size_t comment_size = le16(f, kCommentSize);
  h.disk_start = le16(f, kDiskStart);
  h.external_attributes = le32(f, kExternalAttributes);
  h.local_header_offset = le32(f, kLocalHeaderOffset);
  const std::size_t variable = name_size + extra_size + comment_size;
  if (d.size() - at - kSize < variable) fail_structure("central directory header runs past the directory", offset);
  const auto name = d.subspan(at + kSize, name_size);
  const auto extra = d.subspan(at + kSize + name_size, extra_size);
  h.name.assign(name.begin(), name.end());
  h.extra.assign(extra.begin(), extra.end());
  at += kSize + variable;
  apply_zip64(h, offset);
  return h;
}

}  // namespace platform::zip
