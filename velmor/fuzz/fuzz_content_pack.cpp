// A whole content pack from the input. The harness first rewrites the CRCs of the blocks the
// reader will check (headers, arrays, cluster tails), so the fuzzer reaches the values behind
// them; then every content is fetched and its first bytes are decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/content_pack/content_pack.hpp"

namespace {

using Buf = std::vector<std::uint8_t>;

std::uint64_t le(const Buf& b, std::size_t at, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}

// Rewrites the CRC after [at, at + n) when the block and its CRC fit.
void fix_crc(Buf& b, std::uint64_t at, std::uint64_t n) {
  if (at > b.size() || n > b.size() - at || b.size() - at - n < 4) return;
  const std::uint32_t crc = velmor::bases::crc::crc32({b.data() + at, static_cast<std::size_t>(n)});
  for (int i = 0; i < 4; ++i) b[at + n + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Buf pack(data, data + size);
  fix_crc(pack, 0, 60);
  fix_crc(pack, 64, 60);
  if (pack.size() >= 128) {
    const std::uint64_t content_pos = le(pack, 64, 8);
    const std::uint64_t cluster_pos = le(pack, 72, 8);
    const std::uint64_t contents = std::min<std::uint64_t>(le(pack, 80, 4), pack.size());
    const std::uint64_t clusters = std::min<std::uint64_t>(le(pack, 84, 4), pack.size());
    for (std::uint64_t k = 0; k < clusters && cluster_pos <= pack.size() && 8 * k + 8 <= pack.size() - cluster_pos;
         ++k) {
      const std::uint64_t ptr = le(pack, cluster_pos + 8 * k, 8);
      fix_crc(pack, ptr >> 16, ptr & 0xFFFF);
    }
    fix_crc(pack, cluster_pos, 8 * clusters);
    fix_crc(pack, content_pos, 4 * contents);
  }
  try {
    auto reader = velmor::bases::parse::Reader(velmor::bases::io::make_buffer_source(std::move(pack)));
    const auto content_pack = velmor::reader::content_pack::ContentPack::create(reader);
    const std::uint32_t count = std::min<std::uint32_t>(content_pack->header().content_count, 64);
    for (std::uint32_t i = 0; i < count; ++i) {
      try {
        const auto region = content_pack->get_content(velmor::bases::types::ContentIdx(i));
        (void)region.read_slice(0, std::min<std::uint64_t>(region.size(), 1 << 16));
      } catch (const velmor::Error&) {
      }
    }
  } catch (const velmor::Error&) {
  }
  return 0;
}
