/*
 * Closes a pack whose body is already written. The headers go in at the start, the check is
 * computed over the stream from its beginning, and then the check and a reversed copy of the
 * header are appended. The order matters: the check reads the headers back, so they must be final
 * before hashing starts.
 */
#include "velmor/creator/pack_frame.hpp"

#include <algorithm>
#include <array>

namespace velmor::creator::private_ {

namespace {

using bases::io::Whence;

void write_pack_headers(OutStream& out, const common::PackHeader& header,
                        const bases::write::private_::Serializable& kind_header) {
  out.seek(Whence::Start, 0);
  out.ser_write(header);
  out.ser_write(kind_header);
}

common::CheckInfo compute_check(OutStream& out, const PackClosing& closing) {
  // With checking off, nothing is read and a "none" record is still written.
  if (!closing.blake3_checked) return common::CheckInfo::none();
  out.seek(Whence::Start, 0);
  if (closing.checked_bytes) return common::CheckInfo::new_blake3(closing.checked_bytes);
  return common::CheckInfo::new_blake3([&](std::span<std::uint8_t> buffer) { return out.read(buffer); });
}

void write_check(OutStream& out, const common::CheckInfo& check) {
  out.seek(Whence::End, 0);
  out.ser_write(check);
}

// Reads the header back from the stream and appends it reversed, so the pack's last byte equals
// its first.
void write_mirrored_header(OutStream& out) {
  std::array<std::uint8_t, common::PackHeader::mirror_size> head{};
  out.seek(Whence::Start, 0);
  out.read_exact(head);
  std::reverse(head.begin(), head.end());
  out.seek(Whence::End, 0);
  out.write_all(head);
}

}  // namespace

PackData ClosedPack::pack_data(bases::types::PackId pack_id) const {
  PackData data;
  data.uuid = header.uuid;
  data.pack_size = header.pack_size;
  data.pack_id = pack_id;
  data.check_info = check;
  data.pack_kind = header.pack_kind;
  return data;
}

// check_pos must be the current end of the stream, since the check is appended at the end while
// the header records check_pos as its place.
ClosedPack close_pack(OutStream& out, const PackClosing& closing,
                      const bases::write::private_::Serializable& kind_header) {
  const std::size_t check_size =
      closing.blake3_checked ? common::CheckInfo::blake3_record_size : common::CheckInfo::none_record_size;
  // The pack size is worked out before the check exists, which is possible because each kind of
  // check record has a fixed size.
  const common::PackHeader header(closing.kind, closing.check_pos + check_size + common::PackHeader::mirror_size,
                                  closing.check_pos, closing.vendor_id);
  write_pack_headers(out, header, kind_header);
  const common::CheckInfo check = compute_check(out, closing);
  write_check(out, check);
  write_mirrored_header(out);
  return ClosedPack{header, check};
}

}  // namespace velmor::creator::private_
