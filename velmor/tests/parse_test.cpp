// Parsers, readers of checked blocks and the records of the pack frame.
#include <gtest/gtest.h>

#include "test_support/velmor_names.hpp"
#include "test_support/pack_fixtures.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/io/file_source.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/reader/records.hpp"

namespace {

using velmor::bases::record::end_of;
using velmor::bases::record::offset_of;
using namespace kiv_test::velmor_names;
using namespace reader_fixtures;
using namespace velmor::common;

// Callers pass temporaries, so the slice has to hold the bytes itself. global is where the first
// byte lies in the outer source; it shifts global_offset but not offset.
SliceParser parser_of(const Buf& bytes, velmor::bases::types::Offset global = 0) {
  return SliceParser(Slice::owned(bytes), global);
}

// An error of another kind comes back as marked text, so a failed comparison shows what was really
// thrown.
std::string other_text(const Error& e) {
  const auto* o = std::get_if<Other>(&e.kind());
  return o ? o->text : "not Other: " + e.display();
}

TEST(SliceParser, SizedValuesAndBounds) {
  auto p = parser_of({0x01, 0x02, 0x83});
  EXPECT_EQ(p.read_usized(ByteSize::U3), 0x830201u);
  auto q = parser_of({0x01, 0x02, 0x83});
  // The top bit of 0x83 is set, so the value 8585729 is sign-extended from 24 bits: 8585729 -
  // 16777216 = -8191487.
  EXPECT_EQ(q.read_isized(ByteSize::U3), -8191487);

  Buf bytes(64);
  auto r = parser_of(bytes, 1000);
  r.skip(60);
  // The message reads wanted(offset) > length: 60 + 8 is past 64. The failed read must leave the
  // offset at 60.
  EXPECT_EQ(other_text(error_of([&] { r.read_u64(); })), "Out of slice. 8(60) > 64");
  EXPECT_EQ(r.offset(), 60u);
  r.skip(4);
  EXPECT_EQ(r.global_offset(), 1064u);
  EXPECT_EQ(other_text(error_of([&] { r.skip(1); })), "Out of slice. 1(64) > 64");
  // Adding this size to offset 64 would wrap to 63 and seem to fit, so the bound must hold without
  // relying on that sum.
  EXPECT_EQ(other_text(error_of([&] { r.skip(~std::size_t{0}); })), "Out of slice. 18446744073709551615(64) > 64");

  auto s = parser_of({0x24, 0x00, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00});
  EXPECT_EQ(velmor::bases::parse::parse<SizedOffset>(s), (SizedOffset{0x24, 0x12345}));
}

TEST(ByteSlice, ParserCoversTheRestUpTo65535Bytes) {
  const auto src = velmor::bases::io::make_buffer_source(Buf(70'100));
  // The slice is 70,000 bytes long from global position 100. At 0 the cap of 65,535 applies; at
  // 69,990 only 10 bytes are left and the global offset is 100 + 69,990.
  const ByteSlice slice(*src, Range{100, 70'100});
  EXPECT_EQ(slice.create_parser(0).remaining(), 65'535u);
  const auto near_end = slice.create_parser(69'990);
  EXPECT_EQ(near_end.remaining(), 10u);
  EXPECT_EQ(near_end.global_offset(), 70'090u);
}

TEST(PString, TextMustBeUtf8) {
  // Three strings, each a length byte and text. The second is consumed although C3 28 is not
  // UTF-8, as only to_text decodes; the third then claims 5 bytes at offset 8 of 9.
  auto p = parser_of({3, 'a', 0xC3, 0xA9, 2, 0xC3, 0x28, 5, 'x'});
  EXPECT_EQ(velmor::bases::parse::PString::parse(p).to_text(), "a\xC3\xA9");
  EXPECT_EQ(error_of([&] { velmor::bases::parse::PString::parse(p).to_text(); }).display(),
            "Velmor format error Utf8DecodingError");
  EXPECT_EQ(other_text(error_of([&] { velmor::bases::parse::PString::parse(p); })), "Out of slice. 5(8) > 9");
}

// The result has no CRC, so tests can alter a field first and then seal the header with with_crc.
Buf header_bytes(PackKind kind = PackKind::Content) {
  PackHeader header(kind, 1101, 1000, 0x12345678);
  return serialized(header, false);
}

// A damaged pack header, checked: the first failing field wins, and a format error's offset
// counts from the header's first byte even when the header lies deep in the file.
TEST(PackHeaderParse, DamagedFields) {
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    std::string display;
    std::optional<std::uint64_t> offset;
  };
  // Offsets are taken after the field is read: the magic takes bytes 0 to 2 and reports 3, the
  // kind is byte 3 and reports 4.
  const Case cases[] = {
      {"magic", 1, 'x', "Velmor format error Not a VMR kind at offset Offset : 3", 3},
      {"kind", 3, 'x', "Velmor format error Invalid pack kind 120 at offset Offset : 4", 4},
  };
  for (const Case& c : cases) {
    Buf file(5000, 0);
    Buf h = header_bytes();
    h[c.at] = c.value;
    // The CRC is computed after the damage; otherwise the checksum would fail first and the field
    // error would not show.
    append(file, with_crc(h));
    const TempFile tmp(file);
    const Reader reader(velmor::bases::io::FileSource::open(tmp.path));
    const Error e = error_of([&] { reader.parse_block_in<PackHeader>(5000, PackHeader::size); });
    EXPECT_EQ(e.display(), c.display) << c.name;
    EXPECT_EQ(format_offset(e), c.offset) << c.name;
  }
  // The same header held in memory reports positions in the buffer.
  Buf file(100, 0);
  Buf h = header_bytes();
  h[0] = 'x';
  append(file, with_crc(h));
  const Reader mem(velmor::bases::io::make_buffer_source(file));
  EXPECT_EQ(format_offset(error_of([&] { mem.parse_block_in<PackHeader>(100, PackHeader::size); })), 103u);

  for (const auto& [major, minor] : std::vector<std::pair<int, int>>{{0, 3}, {1, 2}}) {
    Buf v = header_bytes();
    v[offset_of(&PackHeader::major)] = static_cast<std::uint8_t>(major);
    v[offset_of(&PackHeader::minor)] = static_cast<std::uint8_t>(minor);
    const Reader r(velmor::bases::io::make_buffer_source(with_crc(v)));
    const Error e = error_of([&] { r.parse_block_in<PackHeader>(0, PackHeader::size); });
    const auto* ve = std::get_if<VersionError>(&e.kind());
    ASSERT_NE(ve, nullptr);
    EXPECT_EQ(ve->major, major);
    EXPECT_EQ(ve->minor, minor);
  }

  // A damaged CRC is refused before the parse; the unchecked read ignores it.
  Buf c = with_crc(header_bytes(PackKind::Directory));
  // Byte 61 belongs to the CRC at 60 to 63, so the header's fields stay intact for the unchecked
  // read.
  c[61] ^= 1;
  const Reader rc(velmor::bases::io::make_buffer_source(c));
  EXPECT_NE(
      error_of([&] { rc.parse_block_in<PackHeader>(0, PackHeader::size); }).display().find("Not a valid checksum"),
      std::string::npos);
  EXPECT_EQ(rc.parse_block_unchecked_at<PackHeader>(0).pack_kind, PackKind::Directory);
}

TEST(PackHeaderParse, KeepsFieldsAndIgnoresReservedBytes) {
  Buf h = header_bytes(PackKind::Manifest);
  h[offset_of(&PackHeader::flags)] = 7;
  h[end_of(&PackHeader::flags)] = 0xFF;
  // check_info_pos ends at 48, so this is byte 59, the last one before the CRC would follow.
  h[end_of(&PackHeader::check_info_pos) + 11] = 0xFF;
  auto p = parser_of(h);
  const PackHeader parsed = velmor::bases::parse::parse<PackHeader>(p);
  EXPECT_EQ(parsed.pack_kind, PackKind::Manifest);
  EXPECT_EQ(parsed.vendor_id, 0x12345678u);
  EXPECT_EQ(parsed.flags, 7);
  EXPECT_EQ(parsed.pack_size, 1101u);
  EXPECT_EQ(parsed.check_info_pos, 1000u);
  EXPECT_EQ(p.remaining(), 0u);
}

TEST(RecordParse, KindHeadersLocatorsAndContentInfoRoundTrip) {
  velmor::bases::types::FreeData free{};
  free.fill(0x5A);
  ContentPackHeader content;
  content.content_ptr_pos = 0x1122334455;
  content.cluster_ptr_pos = 77;
  content.content_count = 9;
  content.cluster_count = 3;
  content.free_data = free;
  auto p1 = parser_of(serialized(content, false));
  const auto c = velmor::bases::parse::parse<ContentPackHeader>(p1);
  EXPECT_EQ(c.content_ptr_pos, content.content_ptr_pos);
  EXPECT_EQ(c.cluster_ptr_pos, 77u);
  EXPECT_EQ(c.content_count, 9u);
  EXPECT_EQ(c.cluster_count, 3u);
  EXPECT_EQ(c.free_data, free);

  DirectoryPackHeader dir;
  // Different values per field, so that two swapped fields would show.
  dir.index_ptr_pos = 1;
  dir.entry_store_ptr_pos = 2;
  dir.value_store_ptr_pos = 3;
  dir.index_count = 4;
  dir.entry_store_count = 5;
  dir.value_store_count = 6;
  auto p2 = parser_of(serialized(dir, false));
  const auto d = velmor::bases::parse::parse<DirectoryPackHeader>(p2);
  EXPECT_EQ(std::tie(d.index_ptr_pos, d.entry_store_ptr_pos, d.value_store_ptr_pos, d.index_count, d.entry_store_count,
                     d.value_store_count),
            std::make_tuple(1u, 2u, 3u, 4u, 5u, std::uint8_t{6}));

  ManifestPackHeader man;
  man.pack_count = 2;
  man.value_store = SizedOffset{36, 5000};
  auto p3 = parser_of(serialized(man, false));
  const auto m = velmor::bases::parse::parse<ManifestPackHeader>(p3);
  EXPECT_EQ(m.pack_count, 2);
  EXPECT_EQ(m.value_store, man.value_store);

  ContainerPackHeader cont;
  cont.locators_pos = 99;
  cont.pack_count = 4;
  auto p4 = parser_of(serialized(cont, false));
  const auto k = velmor::bases::parse::parse<ContainerPackHeader>(p4);
  EXPECT_EQ(k.locators_pos, 99u);
  EXPECT_EQ(k.pack_count, 4);

  const PackLocator loc(new_uuid(), 1234, 5678);
  auto p5 = parser_of(serialized(loc, false));
  const auto l = velmor::bases::parse::parse<PackLocator>(p5);
  EXPECT_EQ(l.uuid, loc.uuid);
  EXPECT_EQ(l.pack_size, 1234u);
  EXPECT_EQ(l.pack_pos, 5678u);

  // The low 12 bits are the blob and the upper 20 the cluster: 0x3005 gives cluster 3 and blob 5.
  // All bits set gives both maxima, 2^20 - 1 and 2^12 - 1.
  for (const auto& [raw, cluster, blob] : std::vector<std::tuple<Buf, std::uint32_t, std::uint16_t>>{
           {{0x05, 0x30, 0, 0}, 3, 5}, {{0xFF, 0xFF, 0xFF, 0xFF}, 1'048'575, 4095}}) {
    auto p = parser_of(raw);
    const auto info = velmor::bases::parse::parse<ContentInfo>(p);
    EXPECT_EQ(info.cluster_index.value, cluster);
    EXPECT_EQ(info.blob_index.value, blob);
  }
}

TEST(RecordParse, PackInfoLocation) {
  PackInfo info;
  info.uuid = new_uuid();
  info.pack_size = 4242;
  info.check_info = SizedOffset{37, 900};
  info.pack_id = velmor::bases::types::PackId(3);
  info.pack_kind = PackKind::Directory;
  info.free_data_id = 17;
  info.pack_location = std::string(213, 'p');
  Buf bytes = serialized(info, false);
  ASSERT_EQ(bytes.size(), PackInfo::size);
  auto p = parser_of(bytes);
  const auto parsed = velmor::bases::parse::parse<PackInfo>(p);
  EXPECT_EQ(parsed.uuid, info.uuid);
  EXPECT_EQ(parsed.check_info, info.check_info);
  EXPECT_EQ(parsed.pack_id, info.pack_id);
  EXPECT_EQ(parsed.pack_kind, PackKind::Directory);
  EXPECT_EQ(parsed.free_data_id, 17);
  EXPECT_EQ(parsed.pack_location, info.pack_location);
  EXPECT_EQ(p.remaining(), 0u);

  // One byte too many: 39 + 214 = 253. The length byte has to be checked against the record's 252
  // bytes, or the text would run into what follows.
  bytes[offset_of(&PackInfo::pack_location)] = 214;
  auto too_long = parser_of(bytes);
  EXPECT_EQ(other_text(error_of([&] { velmor::bases::parse::parse<PackInfo>(too_long); })),
            "Out of slice. 214(39) > 252");

  // Empty, with non-zero padding.
  bytes[offset_of(&PackInfo::pack_location)] = 0;
  // The length is already 0 here, so the kind alone is at fault. It is byte 34, and the error
  // reports the offset after it, 35.
  bytes[offset_of(&PackInfo::pack_kind)] = 'x';
  auto bad_kind = parser_of(bytes);
  EXPECT_EQ(format_offset(error_of([&] { velmor::bases::parse::parse<PackInfo>(bad_kind); })), 35u);
  bytes[offset_of(&PackInfo::pack_kind)] = 'c';
  auto empty = parser_of(bytes);
  EXPECT_TRUE(velmor::bases::parse::parse<PackInfo>(empty).pack_location.empty());
}

// Blocks are refused before any read when they leave the reader's region, including sizes
// that would wrap around 2^64.
TEST(Reader, BlocksMustLieInsideTheRegion) {
  Buf bytes(300, 0);
  const auto src = velmor::bases::io::make_buffer_source(bytes);
  const Reader pack(src, Range{100, 200});
  // 40 + 60 would just fit in the 100 bytes, but the block's 4-byte CRC would not. The message
  // gives the size without it.
  const Error e = error_of([&] { pack.parse_block_in<PackHeader>(40, 60); });
  EXPECT_EQ(e.display(),
            "Velmor format error Block of Size : 60 at Offset : 40 runs past the end of its region (Size : 100)");
  // 2^64 - 4 plus 8 wraps to 4, which would look like a valid end.
  EXPECT_THROW(pack.create_check_reader(~0ull - 3, 8), Error);
  EXPECT_THROW(pack.create_sub_reader(50, ~0ull - 10), Error);
  EXPECT_THROW(pack.get_byte_region(101, 0), Error);
  // Ending exactly at the region's end is allowed. The new region is given in the source's
  // positions, 100 + 10 to 200.
  const Reader sub = pack.create_sub_reader(10, 90);
  EXPECT_EQ(sub.region(), (Range{110, 200}));
}

// A data block: the tail is verified (its 24 bytes with the CRC) before finalize sees the data.
struct Tail {
  std::uint32_t value;
  // Reads the first four bytes only; the rest of the tail may stay unread without an error.
  static Tail parse(SliceParser& p) { return Tail{p.read_u32()}; }
};
// parse_data_block parses the type named Tail here and hands it to finalize together with the
// tail's offset, which at keeps for the test. The reader argument goes unused in this block.
struct Block {
  using Tail = ::Tail;
  std::uint32_t value;
  velmor::bases::types::Offset at;
  static Block finalize(Tail tail, velmor::bases::types::Offset at, const Reader&) { return Block{tail.value, at}; }
};

TEST(Reader, DataBlockChecksItsTailFirst) {
  Buf bytes(10, 0);
  // 0x12345678 in little-endian order, padded to 20 bytes below; with its CRC the tail fills
  // positions 10 to 33.
  Buf tail = {0x78, 0x56, 0x34, 0x12};
  tail.resize(20, 0xAA);
  append(bytes, with_crc(tail));
  const Reader reader(velmor::bases::io::make_buffer_source(bytes));
  const Block b = reader.parse_data_block<Block>(SizedOffset{20, 10});
  EXPECT_EQ(b.value, 0x12345678u);
  EXPECT_EQ(b.at, 10u);
  bytes[33] ^= 1;
  const Reader damaged(velmor::bases::io::make_buffer_source(bytes));
  EXPECT_THROW(damaged.parse_data_block<Block>(SizedOffset{20, 10}), Error);
  // A size smaller than the tail it points at: the parser's own error.
  Buf small(10, 0);
  // The CRC over the two bytes is valid, so the failure comes from the parser: a u32 needs 4
  // bytes.
  append(small, with_crc(Buf{1, 2}));
  const Reader shrt(velmor::bases::io::make_buffer_source(small));
  EXPECT_EQ(other_text(error_of([&] { shrt.parse_data_block<Block>(SizedOffset{2, 10}); })), "Out of slice. 4(0) > 2");
}

TEST(CheckReader, ElementsOfAVerifiedArray) {
  Buf arr;
  for (std::uint32_t v : {0x3005u, 0x1000u}) {
    for (int i = 0; i < 4; ++i) arr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  Buf file(5000, 0);
  append(file, with_crc(arr));
  const TempFile tmp(file);
  const Reader reader(velmor::bases::io::FileSource::open(tmp.path));
  const auto check = reader.create_check_reader(5000, 8);
  EXPECT_EQ(check.parse_element<ContentInfo>(0, 4).blob_index.value, 5);
  EXPECT_EQ(check.parse_element<ContentInfo>(1, 4).cluster_index.value, 1u);
  // Element 2 would start at byte 8, the end of the region, where the CRC lies; it must not be
  // read as data.
  EXPECT_THROW(check.parse_element<ContentInfo>(2, 4), Error);
  // The source has 12 bytes with the CRC, but the region covers the 8 of the array. It starts at 0
  // and not 5000, as the verified block is a source of its own.
  EXPECT_EQ(check.debug(),
            "CheckReader { source: Source{Size:Size : 12}, region: Range { begin: Offset(0), end: Offset(8) } }");
}

}  // namespace
