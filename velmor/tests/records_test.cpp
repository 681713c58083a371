// The fixed records of the pack frame, byte for byte.
#include <gtest/gtest.h>

#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/common/pack_locator.hpp"

namespace {

using velmor::bases::record::offset_of;

using namespace velmor::common;
using velmor::bases::write::private_::MemoryOutStream;
using velmor::bases::write::private_::Serializer;
using Buf = std::vector<std::uint8_t>;

// Turns a record into its bytes for the layout tests below. The count the record reports must
// match what the serializer holds, and that size is read first because close() is called on the
// moved serializer. An exception from the record passes through to the caller, which the refusal
// tests need.
Buf serialize(const velmor::bases::write::private_::Serializable& record) {
  Serializer ser(false);
  const std::size_t n = record.serialize(ser);
  EXPECT_EQ(n, ser.size());
  return std::move(ser).close();
}

TEST(PackHeader, LayoutAndFixedFields) {
  // The last argument has a different value in each byte that matters, so a byte-order slip shows:
  // 0x0056494B must come out as 4B 49 56 00, lowest byte first.
  const PackHeader header(PackKind::Content, 1101, 1000, 0x0056494B);
  const Buf bytes = serialize(header);
  ASSERT_EQ(bytes.size(), PackHeader::size);
  EXPECT_EQ(Buf(bytes.begin(), bytes.begin() + 4), (Buf{'v', 'm', 'r', 'c'}));
  EXPECT_EQ(Buf(bytes.begin() + 4, bytes.begin() + 8), (Buf{0x4B, 0x49, 0x56, 0x00}));
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(bytes[9], 2);
  EXPECT_EQ(bytes[26], 0);
  // Bytes 27 to 31 and 48 to 59 must stay zero.
  for (std::size_t i = 27; i < 32; ++i) EXPECT_EQ(bytes[i], 0);
  for (std::size_t i = 48; i < 60; ++i) EXPECT_EQ(bytes[i], 0);
  // 1101 is 0x044D, so 0x4D comes first and 0x04 after it.
  EXPECT_EQ(bytes[offset_of(&PackHeader::pack_size)], 1101 & 0xFF);
  EXPECT_EQ(bytes[offset_of(&PackHeader::pack_size) + 1], 1101 >> 8);
  // 1000 is 0x03E8; only its low byte, 0xE8, is checked.
  EXPECT_EQ(bytes[offset_of(&PackHeader::check_info_pos)], 1000 & 0xFF);
  // Version 4 UUID, new for every header.
  EXPECT_EQ(bytes[offset_of(&PackHeader::uuid) + 6] >> 4, 4);
  // Equal kinds must not lead to equal UUIDs, so a second header is built just for the comparison.
  EXPECT_NE(header.uuid, PackHeader(PackKind::Content, 0, 0, 0).uuid);
}

TEST(KindHeaders, AllAreSixtyBytesWithFreeDataLast) {
  velmor::bases::types::FreeData free{};
  // A non-zero filler makes free data written at the wrong place visible.
  free.fill(0xAB);
  ContainerPackHeader container;
  container.free_data = free;
  ManifestPackHeader manifest;
  manifest.free_data = free;
  DirectoryPackHeader directory;
  directory.free_data = free;
  ContentPackHeader content;
  content.free_data = free;
  content.cluster_count = 7;
  for (const velmor::bases::write::private_::Serializable* record :
       std::initializer_list<const velmor::bases::write::private_::Serializable*>{&container, &manifest, &directory,
                                                                                  &content}) {
    const Buf bytes = serialize(*record);
    ASSERT_EQ(bytes.size(), 60u);
    // The free data takes the last 24 bytes, 36 to 59, whatever fields the kind puts before it.
    for (std::size_t i = 36; i < 60; ++i) EXPECT_EQ(bytes[i], 0xAB);
  }
  EXPECT_EQ(serialize(content)[offset_of(&ContentPackHeader::cluster_count)], 7);
}

TEST(ContentInfo, PacksClusterAndBlob) {
  const ContentInfo info(velmor::bases::types::ClusterIdx(3), velmor::bases::types::BlobIdx(5));
  // The cluster sits above the 12 bits of the blob: 3 << 12 is 0x3000, plus 5 gives 0x3005.
  EXPECT_EQ(info.to_u32(), 0x3005u);
  EXPECT_EQ(serialize(info), (Buf{0x05, 0x30, 0x00, 0x00}));
  // 2^20 is the first cluster that no longer fits in the 20 upper bits, and 4096 the first blob
  // past 12 bits. Either the constructor or to_u32() may throw.
  EXPECT_THROW(ContentInfo(velmor::bases::types::ClusterIdx(1u << 20), {}).to_u32(), velmor::Error);
  EXPECT_THROW(ContentInfo({}, velmor::bases::types::BlobIdx(4096)).to_u32(), velmor::Error);
}

TEST(PackInfo, EmptyLocationIsAllZeros) {
  PackInfo info;
  info.pack_id = velmor::bases::types::PackId(1);
  const Buf bytes = serialize(info);
  ASSERT_EQ(bytes.size(), PackInfo::size);
  for (std::size_t i = offset_of(&PackInfo::pack_location); i < PackInfo::size; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(bytes[offset_of(&PackInfo::pack_id)], 1);
  // The kind was not set above, so 'c' is what a default PackInfo carries.
  EXPECT_EQ(bytes[offset_of(&PackInfo::pack_kind)], 'c');

  info.pack_location = std::string(214, 'x');
  EXPECT_THROW(serialize(info), velmor::Error);
}

TEST(CheckInfo, NoneRecordWithItsCrc) {
  MemoryOutStream out;
  // The record itself is the single byte 0x00; ser_write adds the four CRC bytes after it.
  out.ser_write(CheckInfo::none());
  EXPECT_EQ(out.data(), (Buf{0x00, 0x75, 0x35, 0x41, 0xB5}));
}

TEST(PackLocator, Layout) {
  PackLocator locator;
  locator.uuid.fill(9);
  // Two different bytes show the order: 0x02 is written before 0x01.
  locator.pack_size = 0x0102;
  locator.pack_pos = 128;
  const Buf bytes = serialize(locator);
  ASSERT_EQ(bytes.size(), PackLocator::size);
  EXPECT_EQ(bytes[offset_of(&PackLocator::pack_size)], 0x02);
  EXPECT_EQ(bytes[offset_of(&PackLocator::pack_size) + 1], 0x01);
  EXPECT_EQ(bytes[offset_of(&PackLocator::pack_pos)], 128);
}

}  // namespace
