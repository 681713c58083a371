// The manifest pack: check copies, the indexed store of free data, the records and the masked check.
#include <blake3.h>
#include <gtest/gtest.h>

#include <string>

#include "test_support/velmor_names.hpp"
#include "test_support/pack_bytes.hpp"
#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/creator/manifest_pack.hpp"

namespace {

using velmor::bases::record::offset_of;
using namespace kiv_test::velmor_names;
using reader_fixtures::Buf;
using reader_fixtures::read_le;
using velmor::common::CheckInfo;
using velmor::common::PackInfo;
using velmor::common::PackKind;
using velmor::creator::ManifestPackCreator;
using velmor::creator::PackData;

// The uuid, size and hash are derived from the arguments so that packs can be told apart in the
// output: id 1 gives a uuid filled with 0x11 and a pack_size of 1001, and hash_byte marks the
// check copy that belongs to the pack.
PackData pack(PackKind kind, std::uint16_t id, std::uint8_t hash_byte, Buf free_data = {}) {
  PackData p;
  p.free_data = std::move(free_data);
  p.uuid.fill(static_cast<std::uint8_t>(0x10 + id));
  p.pack_size = 1000u + id;
  p.pack_id = PackId(id);
  p.check_info.kind = velmor::common::CheckKind::Blake3;
  p.check_info.hash.fill(hash_byte);
  p.pack_kind = kind;
  return p;
}

// finalize is called on an rvalue and uses up the creator, so callers hand it over by move. With a
// stream that already holds bytes the manifest starts after them, and the result includes that
// prefix.
Buf write(ManifestPackCreator creator, MemoryOutStream out = {}) {
  std::move(creator).finalize(out);
  return out.data();
}

TEST(ManifestPack, TwoPacksWithEmptyFreeData) {
  ManifestPackCreator creator(0x0056494B, {});
  creator.add_pack(pack(PackKind::Directory, 0, 0xAA), "");
  creator.add_pack(pack(PackKind::Content, 1, 0xBB), "a.kivvmrc");
  const Buf m = write(std::move(creator));

  // The 834 bytes are 64 for the pack header, 64 for the manifest header, two check copies of 37,
  // a value store of 4 + 11 + 4, two records of 256, the check at 733 taking 37, and the 64-byte
  // mirrored end.
  ASSERT_EQ(m.size(), 834u);
  EXPECT_EQ(m[3], 'm');
  EXPECT_EQ(read_le(m, offset_of(&velmor::common::PackHeader::check_info_pos), 8), 733u);
  EXPECT_EQ(read_le(m, offset_of(&velmor::common::PackHeader::pack_size), 8), 834u);
  using H = velmor::common::ManifestPackHeader;
  EXPECT_EQ(read_le(m, 64 + offset_of(&H::pack_count), 2), 2u);
  // A SizedOffset packs the size in the low 16 bits and the offset above them. The size 11 leaves
  // out the tail's own CRC, which fills 217 to 220, right before the first record at 221.
  EXPECT_EQ(SizedOffset::from_u64(read_le(m, 64 + offset_of(&H::value_store), 8)), (SizedOffset{11, 206}));
  // The check copies, each with its CRC.
  EXPECT_EQ(m[128], 1);
  EXPECT_EQ(m[129], 0xAA);
  EXPECT_EQ(m[165], 1);
  EXPECT_EQ(m[166], 0xBB);
  // The value store holds the empty value alone: no data, its CRC at 202, the tail at 206.
  EXPECT_EQ(Buf(m.begin() + 202, m.begin() + 206), Buf(4, 0xFF));
  EXPECT_EQ(Buf(m.begin() + 206, m.begin() + 217), (Buf{1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  for (const auto& [at, copy, kind, location] : {std::tuple{221u, 128u, PackKind::Directory, std::string()},
                                                 std::tuple{477u, 165u, PackKind::Content, std::string("a.kivvmrc")}}) {
    // Here the size does count the CRC: one kind byte, 32 hash bytes and 4 CRC bytes make 37.
    EXPECT_EQ(SizedOffset::from_u64(read_le(m, at + offset_of(&PackInfo::check_info), 8)), (SizedOffset{37, copy}));
    EXPECT_EQ(m[at + offset_of(&PackInfo::pack_kind)], static_cast<std::uint8_t>(kind));
    EXPECT_EQ(read_le(m, at + offset_of(&PackInfo::free_data_id), 2), 0u);
    EXPECT_EQ(m[at + offset_of(&PackInfo::pack_location)], location.size());
    EXPECT_EQ(
        std::string(m.begin() + at + offset_of(&PackInfo::pack_location) + 1,
                    m.begin() + at + offset_of(&PackInfo::pack_location) + 1 + static_cast<long>(location.size())),
        location);
    // The CRC follows the record in big-endian order, so its four bytes are handed to read_le
    // reversed.
    EXPECT_EQ(velmor::bases::crc::crc32(std::span(m).subspan(at, PackInfo::size)),
              static_cast<std::uint32_t>(read_le(Buf{m[at + 255], m[at + 254], m[at + 253], m[at + 252]}, 0, 4)));
  }
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(m[m.size() - 1 - i], m[i]);

  // The check hashes the records with their location field and CRC seen as zeros.
  Buf masked(m.begin(), m.begin() + 733);
  // Offset 38 is the location's length byte; 1 + 213 bytes of location and 4 of CRC reach the
  // stride of 256. Both are masked because changing a location also changes the record's CRC.
  for (const std::size_t at : {221u, 477u}) std::fill(masked.begin() + at + 38, masked.begin() + at + 256, 0);
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, masked.data(), masked.size());
  std::array<std::uint8_t, 32> hash{};
  blake3_hasher_finalize(&hasher, hash.data(), hash.size());
  EXPECT_EQ(m[733], 1);
  EXPECT_EQ(Buf(m.begin() + 734, m.begin() + 766), Buf(hash.begin(), hash.end()));
}

// With no packs the store's empty data still has a CRC at 128, so its tail is at 132 and the check
// at 132 + 11 + 4 = 147; 37 and 64 more bytes give 248.
TEST(ManifestPack, NoPack) {
  const Buf m = write(ManifestPackCreator(0, {}));
  EXPECT_EQ(read_le(m, offset_of(&velmor::common::PackHeader::check_info_pos), 8), 147u);
  EXPECT_EQ(m.size(), 248u);
  EXPECT_EQ(SizedOffset::from_u64(read_le(m, 64 + offset_of(&velmor::common::ManifestPackHeader::value_store), 8)),
            (SizedOffset{11, 132}));
}

// Free data lives once in the indexed store; a pack's id is the rank of its bytes.
TEST(ManifestPack, FreeDataSharedAndRanked) {
  ManifestPackCreator creator(0, {});
  creator.add_pack(pack(PackKind::Directory, 0, 1, {'b'}), "");
  creator.add_pack(pack(PackKind::Content, 1, 2, {'a'}), "");
  creator.add_pack(pack(PackKind::Content, 2, 3, {'b'}), "");
  const Buf m = write(std::move(creator));
  const std::uint64_t check_pos = read_le(m, offset_of(&velmor::common::PackHeader::check_info_pos), 8);
  // The records come right before the check, so their start is found backwards from it, whatever
  // the size of the value store.
  const std::uint64_t records = check_pos - 3 * PackInfo::stride;
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < 3; ++i)
    ids.push_back(read_le(m, records + i * PackInfo::stride + offset_of(&PackInfo::free_data_id), 2));
  // Sorted, the distinct values are 'a' then 'b', so both packs with 'b' get id 1 although one of
  // them was added first.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 0, 1}));
  const SizedOffset store =
      SizedOffset::from_u64(read_le(m, 64 + offset_of(&velmor::common::ManifestPackHeader::value_store), 8));
  EXPECT_EQ(read_le(m, store.offset + 1, 8), 2u);                                           // two values
  EXPECT_EQ(Buf(m.begin() + 128 + 3 * 37, m.begin() + 128 + 3 * 37 + 2), (Buf{'a', 'b'}));  // the data block
}

TEST(ManifestPack, LocationLimitAndOrigin) {
  ManifestPackCreator too_long(0, {});
  // The location's text starts at offset 39 of a 252-byte record, which leaves 213 bytes. A longer
  // one must be refused before the first write, so that the stream stays empty.
  too_long.add_pack(pack(PackKind::Content, 1, 0), std::string(214, 'x'));
  MemoryOutStream out;
  EXPECT_THROW(std::move(too_long).finalize(out), velmor::Error);
  EXPECT_TRUE(out.data().empty());

  // Positions count from the manifest's first byte wherever it starts.
  ManifestPackCreator fits(0, {});
  fits.add_pack(pack(PackKind::Content, 1, 0), std::string(213, 'x'));
  MemoryOutStream shifted;
  shifted.write_all(Buf(100, 0xEE));
  const Buf m = write(std::move(fits), std::move(shifted));
  const Buf manifest(m.begin() + 100, m.end());
  // The check's 37 bytes and the 64-byte end make 101. A position counted from the stream's start
  // would be 100 too large.
  EXPECT_EQ(read_le(manifest, offset_of(&velmor::common::PackHeader::check_info_pos), 8) + 101, manifest.size());
  EXPECT_EQ(manifest[manifest.size() - 101 - PackInfo::stride + offset_of(&PackInfo::pack_location)], 213);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(manifest[manifest.size() - 1 - i], manifest[i]);
}

}  // namespace
