#include "velmor/creator/pack_frame.hpp"

#include <algorithm>
#include <array>

namespace velmor::creator::private_ {

using bases::io::Whence;

void write_pack_headers(OutStream& out, const common::PackHeader& header,
                        const bases::write::private_::Serializable& kind_header) {
  out.seek(Whence::Start, 0);
  out.ser_write(header);
  out.ser_write(kind_header);
}

common::CheckInfo compute_blake3_check(OutStream& out) {
  out.seek(Whence::Start, 0);
  return common::CheckInfo::new_blake3([&](std::span<std::uint8_t> buffer) { return out.read(buffer); });
}

void write_check(OutStream& out, const common::CheckInfo& check) {
  out.seek(Whence::End, 0);
  out.ser_write(check);
}

void write_mirrored_header(OutStream& out) {
  std::array<std::uint8_t, common::PackHeader::mirror_size> head{};
  out.seek(Whence::Start, 0);
  out.read_exact(head);
  std::reverse(head.begin(), head.end());
  out.seek(Whence::End, 0);
  out.write_all(head);
}

}  // namespace velmor::creator::private_
