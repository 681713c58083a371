// Entry schema and layout, the entry store's order and records, and the directory pack's layout.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "test_support/velmor_names.hpp"
#include "test_support/archive_like_properties.hpp"
#include "test_support/container_fixtures.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/creator/directory_pack/directory_pack.hpp"

namespace {

using velmor::bases::record::offset_of;
using namespace kiv_test::velmor_names;
using namespace velmor::creator::directory_pack;
using namespace kiv_test::archive_like;
using reader_fixtures::Buf;
using reader_fixtures::read_le;
using reader_fixtures::with_crc;
namespace given = velmor::common::value;
using schema::AutoSize;
using schema::FixedSize;

// Fills entry stores and directory packs through the creator, writes them to memory and compares
// the bytes with hand-worked layouts. Entries go in with values that may depend on positions not
// yet known; finalising settles widths, defaults and order, and the cells returned by add and
// add_file then hold the final indexes. finish writes a single entry store and splits records from
// tail, while pack_of writes a whole pack whose outer frame expect_frame checks. Value stores must
// have their index before an entry store is finalised alone, which is why finish takes their
// handles.
std::shared_ptr<SyncCell> add(Store& store, T type, Values values) {
  return store.add_entry(
      Entry::new_from_schema_idx(store.schema(), std::make_shared<SyncCell>(0), type, std::move(values)));
}

// Files made here share one content address, so a test can vary just the name, the parent and the
// size. The returned cell holds the entry's place in the final order once the store is finalised.
std::shared_ptr<SyncCell> add_file(Store& store, std::string_view name, Value parent, std::uint64_t size = 0) {
  Values v = common_values(name, std::move(parent));
  v.emplace_back(P::Content, given::Content{ContentAddress{PackId(1), ContentIdx(0)}});
  v.emplace_back(P::Size, u(size));
  return add(store, T::File, std::move(v));
}

struct WrittenStore {
  Buf records;  // without their CRC
  Buf tail;     // without its CRC
};

// Finalises the value stores, then the entry store, and writes it alone.
WrittenStore finish(std::unique_ptr<Store> store, std::vector<StoreHandle> stores) {
  // A store's index is its position in the list, so the first handle becomes value store 0.
  // Descriptors that refer to a value store carry this number.
  for (std::size_t i = 0; i < stores.size(); ++i) stores[i].finalize(ValueStoreIdx(static_cast<std::uint8_t>(i)));
  auto final_store = store->finalize();
  MemoryOutStream out;
  // The returned offset and size describe the tail without its CRC. What lies before the offset is
  // the records and their own CRC, and four CRC bytes follow the tail.
  const SizedOffset where = final_store->write(out);
  const Buf& all = out.data();
  Buf data(all.begin(), all.begin() + static_cast<long>(where.offset));
  Buf tail(all.begin() + static_cast<long>(where.offset), all.begin() + static_cast<long>(where.offset + where.size));
  EXPECT_EQ(Buf(all.begin() + static_cast<long>(where.offset), all.end()), with_crc(tail));
  // Dropping four bytes is valid even for a store without entries, because the records' CRC is
  // written there too.
  Buf records(data.begin(), data.end() - 4);
  EXPECT_EQ(data, with_crc(records));
  return {records, tail};
}

// The archive's schema with the widths of the worked example gives 22-byte records.
TEST(EntryLayout, WorkedExampleOfTheArchiveSchema) {
  StoreHandle names = ValueStore::new_plain();
  auto store = std::make_unique<Store>(archive_schema(names));
  const auto file = [&](std::string_view name, std::uint64_t parent, std::uint32_t content, std::uint64_t size) {
    Values v = common_values(name, u(parent), 1000, 1000, 0755, 1'000'000'000);
    v.emplace_back(P::Content, given::Content{ContentAddress{PackId(1), ContentIdx(content)}});
    v.emplace_back(P::Size, u(size));
    add(*store, T::File, std::move(v));
  };
  const auto dir = [&](std::string_view name, std::uint64_t parent, std::uint64_t first, std::uint64_t count) {
    Values v = common_values(name, u(parent), 0, 5, 0644, 2'000'000'000);
    v.emplace_back(P::FirstChild, u(first));
    v.emplace_back(P::NbChildren, u(count));
    add(*store, T::Dir, std::move(v));
  };
  // The largest value seen sets a width for the whole store: 300 forces two bytes for parent,
  // content id, first child and child count, and 1 << 24 is the smallest size that needs four.
  file("a", 0, 7, 1u << 24);
  file("b", 300, 300, 5);
  dir("c", 0, 300, 2);
  dir("d", 300, 0, 300);
  Values link = common_values("l", u(300), 0, 5, 0644, 2'000'000'000);
  link.emplace_back(P::Target, text("x"));
  add(*store, T::Link, std::move(link));

  const WrittenStore w = finish(std::move(store), {names});
  // The layout block: entry count 5, entry size 22, 3 variants, 16 descriptors.
  const Buf expected_tail = container_fixtures::entry_store_tail(
      container_fixtures::layout_block(5, 22, 3, container_fixtures::two_byte_archive_descriptors()));
  EXPECT_EQ(w.tail, expected_tail);
  ASSERT_EQ(w.records.size(), 5u * 22);
  // Sorted by (parent, name): a, c, b, d, l. The link is last; its variant part is padded with zeros.
  const Buf link_record(w.records.begin() + 4 * 22, w.records.end());
  // The common part takes 15 bytes: name length 1, 'l', value id 0, parent 300 as 2C 01, then 0
  // and 5 in two bytes each, 0644 as A4 01 and the time in four. Variant id 2 and the three-byte
  // target bring it to 19, so three zeros fill the record up to 22.
  EXPECT_EQ(link_record, (Buf{0x01, 'l',  0x00, 0x2C, 0x01, 0x00, 0x00, 0x05, 0x00, 0xA4, 0x01,
                              0x00, 0x94, 0x35, 0x77, 0x02, 0x01, 'x',  0x00, 0x00, 0x00, 0x00}));
  // The first file: content id 7 in two bytes, the pack id in the layout only.
  const Buf file_variant(w.records.begin() + 15, w.records.begin() + 22);
  // Variant id 0, content id 07 00, then the size 1 << 24 as 00 00 00 01. These seven bytes make
  // File the largest variant and so set the record size of 15 + 7 = 22.
  EXPECT_EQ(file_variant, (Buf{0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

// Values are kept signed so that one table serves both kinds, and are cast for the unsigned rows.
// A row without a default expects the property to take its width in the record; a row with one
// expects it to take no byte there.
struct Seen {
  const char* label;
  schema::property::Kind kind;
  std::vector<std::int64_t> values;
  unsigned width;
  std::optional<std::int64_t> default_value;
  Buf descriptor_head;
};

// What a property has seen decides its width and whether it becomes a default.
TEST(EntryLayout, WidthsAndDefaultsFromTheValuesSeen) {
  using schema::property::Kind;
  // The low bits of the descriptor byte hold the width less one, so 0x24 means five bytes, and
  // 0x08 marks a default whose value follows, as 0xFB for -5. A signed 200 needs two bytes because
  // one byte ends at 127, while -128 still fits in one.
  const std::vector<Seen> cases = {
      {"unsigned, none seen", Kind::UnsignedInt, {}, 1, std::nullopt, {0x20}},
      {"unsigned, all equal", Kind::UnsignedInt, {7, 7, 7}, 1, 7, {0x28, 0x07}},
      {"unsigned max 255", Kind::UnsignedInt, {0, 255}, 1, std::nullopt, {0x20}},
      {"unsigned max 256", Kind::UnsignedInt, {1, 256}, 2, std::nullopt, {0x21}},
      {"unsigned max 2^32", Kind::UnsignedInt, {1, std::int64_t{1} << 32}, 5, std::nullopt, {0x24}},
      {"signed -1 and 200", Kind::SignedInt, {-1, 200}, 2, std::nullopt, {0x31}},
      {"signed 0 and -128", Kind::SignedInt, {0, -128}, 1, std::nullopt, {0x30}},
      {"signed all -5", Kind::SignedInt, {-5, -5}, 1, -5, {0x38, 0xFB}},
      {"signed, none seen", Kind::SignedInt, {}, 1, std::nullopt, {0x30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto p = c.kind == Kind::UnsignedInt ? Prop::unsigned_int(P::A) : Prop::signed_int(P::A);
    // The core gathers what it sees through process; finalize then turns that into a layout
    // property with its width and default fixed. All values must therefore be processed before it
    // is called.
    schema::property::PropertyCore core = std::move(p).take_core();
    for (const auto v : c.values) {
      if (c.kind == Kind::UnsignedInt)
        core.process(given::Unsigned{static_cast<std::uint64_t>(v)});
      else
        core.process(given::Signed{v});
    }
    const auto out = core.finalize();
    EXPECT_EQ(velmor::bases::types::byte_count(out.size), c.width);
    if (c.kind == Kind::UnsignedInt) {
      EXPECT_EQ(out.unsigned_default.has_value(), c.default_value.has_value());
      if (c.default_value) {
        EXPECT_EQ(*out.unsigned_default, static_cast<std::uint64_t>(*c.default_value));
      }
    } else {
      EXPECT_EQ(out.signed_default, c.default_value);
    }
    // A default lives in the descriptor alone, so the property keeps a width but adds nothing to
    // the record.
    EXPECT_EQ(out.record_size(), c.default_value ? 0u : c.width);
    velmor::bases::write::private_::Serializer ser(false);
    out.serialize(ser);
    EXPECT_EQ(Buf(ser.bytes().begin(), ser.bytes().end()), container_fixtures::desc(c.descriptor_head, "a"));
  }
  // Properties no entry reached: an array's length field and a content address's widths are 1.
  StoreHandle store = ValueStore::new_plain();
  store.finalize(ValueStoreIdx(0));
  // The three bytes are the length field, the single inline byte and the id of the rest in the
  // value store.
  const auto array = std::move(Prop::array(P::A, 1, AutoSize{}, store)).take_core().finalize();
  EXPECT_EQ(array.record_size(), 1u + 1 + 1);
  const auto content = std::move(Prop::content_address(P::B)).take_core().finalize();
  EXPECT_EQ(content.size, ByteSize::U1);
  EXPECT_EQ(content.pack_id_size, ByteSize::U1);
  // With no content address seen there is no shared pack id to move into the layout, so the pack
  // id keeps its own field.
  EXPECT_FALSE(content.default_pack_id);
}

// Integers are written in their width, little-endian and in two's complement; one the property
// holds as its default takes no byte; a value of the other signedness is refused.
TEST(EntryLayout, IntegerRecordBytes) {
  using layout::property::Kind;
  // A default, when there is one, is in held, and bytes lists what the record must receive. The
  // rows with a default expect an empty list although their size is two bytes.
  struct Case {
    const char* label;
    Kind kind;
    ByteSize size;
    std::optional<std::int64_t> held;
    std::int64_t value;
    Buf bytes;
  };
  const std::vector<Case> cases = {
      {"unsigned", Kind::UnsignedInt, ByteSize::U3, std::nullopt, 0x010203, {0x03, 0x02, 0x01}},
      {"signed", Kind::SignedInt, ByteSize::U2, std::nullopt, -2, {0xFE, 0xFF}},
      {"unsigned default", Kind::UnsignedInt, ByteSize::U2, 7, 7, {}},
      {"signed default", Kind::SignedInt, ByteSize::U2, -5, -5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool is_unsigned = c.kind == Kind::UnsignedInt;
    // The layout property is filled in by hand, without going through a schema, so the width and
    // default under test do not depend on values seen earlier.
    layout::property::Property p;
    p.kind = c.kind;
    p.size = c.size;
    p.slot = 0;
    if (c.held && is_unsigned) p.unsigned_default = static_cast<std::uint64_t>(*c.held);
    if (c.held && !is_unsigned) p.signed_default = *c.held;
    EXPECT_EQ(p.record_size(), c.bytes.size());
    const value::Value v = is_unsigned ? value::Value(given::Unsigned{static_cast<std::uint64_t>(c.value)})
                                       : value::Value(given::Signed{c.value});
    // The filler 0xAA occurs in none of the expected bytes, so a byte that is counted but not
    // written makes the comparison fail.
    Buf out(8, 0xAA);
    const std::size_t n = p.write_value(&v, 0, out.data());
    EXPECT_EQ(Buf(out.begin(), out.begin() + static_cast<long>(n)), c.bytes);
    // The kind is checked even where a default means that no byte would be written. Both
    // directions give the same message.
    const value::Value other = is_unsigned ? value::Value(given::Signed{1}) : value::Value(given::Unsigned{1});
    try {
      p.write_value(&other, 0, out.data());
      ADD_FAILURE() << "a value of the other signedness was written";
    } catch (const velmor::Error& e) {
      EXPECT_STREQ(e.what(), "Unknown error : Not a unsigned");
    }
  }
}

// A variant 33 bytes shorter than the largest is padded with 16, 16 and 1 bytes of zeros.
TEST(EntryLayout, PaddingsAndSchemasWithoutVariants) {
  // Four 8-byte integers and one of a single byte make 33 bytes for File, while Dir has no
  // properties at all. With the variant id the record is 34 bytes.
  const auto fixed = [](P name) { return Prop::unsigned_int(name, FixedSize{ByteSize::U8}); };
  auto store = std::make_unique<Store>(Schema(
      {},
      {{T::File,
        {fixed(P::A), fixed(P::B), fixed(P::C), fixed(P::Size), Prop::unsigned_int(P::Owner, FixedSize{ByteSize::U1})}},
       {T::Dir, {}}},
      std::nullopt));
  // The two files hold different values, so none of these properties can become a default and
  // shrink the File variant.
  for (std::uint64_t i = 1; i <= 2; ++i) {
    add(*store, T::File, {{P::A, u(i)}, {P::B, u(i)}, {P::C, u(i)}, {P::Size, u(i)}, {P::Owner, u(i)}});
  }
  add(*store, T::Dir, {});
  const WrittenStore w = finish(std::move(store), {});
  EXPECT_EQ(read_le(w.tail, 6, 2), 34u);
  EXPECT_EQ(w.tail[8], 2);
  // The last eight bytes are Dir's descriptor, five bytes with its name, and three paddings. A
  // padding byte holds its length less one: 0x0F, 0x0F and 0x00 stand for 16 + 16 + 1 = 33.
  const Buf dir_part(w.tail.end() - 8, w.tail.end());
  EXPECT_EQ(dir_part, container_fixtures::cat({container_fixtures::desc({0x80}, "dir"), {0x0F, 0x0F, 0x00}}));
  Buf dir_record(34, 0);
  dir_record[0] = 1;
  // The schema has no sort keys, so the directory stays third and starts at 2 * 34 = 68. Having no
  // common part, its record begins with the variant id 1 and is zero from there on.
  EXPECT_EQ(Buf(w.records.begin() + 68, w.records.end()), dir_record);

  // Without variants: no variant count, no variant ids, the common part alone.
  auto plain = std::make_unique<Store>(Schema({Prop::unsigned_int(P::A)}, {}, std::nullopt));
  for (std::uint64_t i : {3, 1, 2}) {
    plain->add_entry(
        Entry::new_from_schema_idx(plain->schema(), std::make_shared<SyncCell>(0), std::nullopt, Values{{P::A, u(i)}}));
  }
  const WrittenStore p = finish(std::move(plain), {});
  // The count of 3 takes four bytes after the first one; later come the record size 1 in two
  // bytes, no variants and one descriptor. The largest value is 3, so one byte per record is
  // enough.
  EXPECT_EQ(p.tail, container_fixtures::cat({{0, 3, 0, 0, 0, 0, 1, 0, 0, 1}, container_fixtures::desc({0x20}, "a")}));
  // Without sort keys the entries keep the order they were added in.
  EXPECT_EQ(p.records, (Buf{3, 1, 2}));
}

TEST(EntryStore, EmptyStoreWritesOnlyTheRecordsCrc) {
  StoreHandle names = ValueStore::new_plain();
  names.finalize(ValueStoreIdx(0));
  auto final_store = Store(archive_schema(names)).finalize();
  MemoryOutStream out;
  const SizedOffset where = final_store->write(out);
  EXPECT_EQ(where.offset, 4u);
  // The checksum starts from all ones and is not inverted at the end, so over no bytes it stays FF
  // FF FF FF.
  EXPECT_EQ(Buf(out.data().begin(), out.data().begin() + 4), (Buf{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(read_le(out.data(), 4 + offset_of(&entry_store::tail::Head::entry_count), 4), 0u);
}

// Names order as unsigned bytes with a proper prefix first: 'Z' < 'a' < 'a0' < 'ab' < 'b' < 'z' < 0xC3.
TEST(EntryStore, NamesSortAsUnsignedBytesWithPrefixFirst) {
  // Only the first byte of a name is inline, so "abc" and "abd" can be told apart only through the
  // value store. The names from 0xC3 on would come first if bytes were compared as signed.
  const std::vector<std::string> sorted = {"",    "Z", "a", "a0",   "ab",   "abc",
                                           "abd", "b", "z", "\x7f", "\xc3", "\xc3\xa9"};
  StoreHandle names = ValueStore::new_plain();
  auto store = std::make_unique<Store>(archive_schema(names));
  std::vector<std::shared_ptr<SyncCell>> cells(sorted.size());
  // The indexes are a shuffled list of all twelve names, so the expected order cannot come from
  // the order of adding. A cell is kept under its name's sorted position.
  for (std::size_t i : {7, 3, 11, 0, 5, 9, 1, 10, 4, 2, 8, 6}) cells[i] = add_file(*store, sorted[i], u(0), i);
  const WrittenStore w = finish(std::move(store), {names});
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(cells[i]->load(), i) << "name " << i;
    // Each record starts with the name's length and its first byte.
    const std::size_t at = i * (w.records.size() / sorted.size());
    EXPECT_EQ(w.records.at(at), sorted[i].size());
    // An empty name has no first byte, and its inline place is filled with zero.
    EXPECT_EQ(w.records.at(at + 1), sorted[i].empty() ? 0 : static_cast<std::uint8_t>(sorted[i][0]));
  }
}

// A chain of directories deeper than fifty levels, added deepest first: each sort places one
// more level, and the order settles however deep the tree is.
TEST(EntryStore, DeepTreeSettles) {
  // With 120 levels the parent values stay below 256, so the check of a single byte at the end of
  // the test sees the whole value.
  constexpr std::size_t depth = 120;
  StoreHandle names = ValueStore::new_plain();
  auto store = std::make_unique<Store>(archive_schema(names));
  std::vector<std::shared_ptr<SyncCell>> cells(depth);
  // Cells are made before any entry because the deepest directory is added first and refers to the
  // cell of a parent that is not in the store yet.
  for (auto& c : cells) c = std::make_shared<SyncCell>(0);
  for (std::size_t k = depth; k-- > 0;) {
    Value parent = u(0);
    if (k > 0) {
      // The lambda keeps its own shared pointer to the parent's cell and reads it when the value
      // is needed, so it follows the index as sorting moves the parent. One is added because 0
      // stands for the root.
      auto up = cells[k - 1];
      parent =
          given::UnsignedWord{Word<std::uint64_t>(std::function<std::uint64_t()>([up] { return up->load() + 1; }))};
    }
    // Names run against the depth: the top directory is "d120" and the deepest "d1". A sort by
    // name alone would turn the chain round, so the parent key has to decide.
    Values v = common_values("d" + std::to_string(depth - k), std::move(parent));
    v.emplace_back(P::FirstChild, u(0));
    v.emplace_back(P::NbChildren, u(k + 1 < depth ? 1 : 0));
    store->add_entry(Entry::new_from_schema_idx(store->schema(), cells[k], T::Dir, std::move(v)));
  }
  const WrittenStore w = finish(std::move(store), {names});
  for (std::size_t k = 0; k < depth; ++k) EXPECT_EQ(cells[k]->load(), k) << "depth " << k;
  // Entry k's parent value is k: its parent's final index plus one.
  const std::size_t size = w.records.size() / depth;
  // The first three bytes are the name's length, inline byte and value id, so the parent starts at
  // byte 3 of the record.
  for (std::size_t k = 0; k < depth; ++k) EXPECT_EQ(w.records.at(k * size + 3), k) << "depth " << k;
}

TEST(EntryStore, EntriesEqualOnEveryKeyCannotBeSorted) {
  StoreHandle names = ValueStore::new_plain();
  auto store = std::make_unique<Store>(archive_schema(names));
  // The equal pair has another name between them, so they are not neighbours as added, and the tie
  // has to be found by comparing parent and name.
  add_file(*store, "same", u(0));
  add_file(*store, "other", u(0));
  add_file(*store, "same", u(0));
  names.finalize(ValueStoreIdx(0));
  try {
    store->finalize();
    FAIL() << "finalize sorted entries with equal keys";
  } catch (const velmor::Error& e) {
    EXPECT_STREQ(e.what(), "Unknown error : Cannot sort entry store");
  }
}

// Oversized values and schemas outside the descriptors' limits are refused when they are given.
TEST(EntryStore, RefusesWhatTheFormatCannotHold) {
  StoreHandle names = ValueStore::new_plain();
  Store store(archive_schema(names));
  // The longest name accepted has 16,777,215 bytes, the largest length that three bytes can hold.
  // One byte more is refused on adding, without waiting for finalize.
  EXPECT_NO_THROW(add_file(store, std::string(0xFFFFFF, 'n'), u(0)));
  EXPECT_THROW(add_file(store, std::string(0x1000000, 'n'), u(0)), velmor::Error);

  // A schema of one common property, without variants or sort keys.
  const auto common_only = [](Prop p) { Schema({std::move(p)}, {}, std::nullopt); };
  // The lambdas put off each construction to the loop below, so a throw is tied to its label. The
  // tail stores the variant and descriptor counts in one byte each, which is why 256 of either is
  // too many.
  const std::vector<std::pair<const char*, std::function<void()>>> schemas = {
      {"32 inline bytes", [&] { common_only(Prop::array(P::Name, 32, AutoSize{}, names)); }},
      {"4-byte length field", [&] { common_only(Prop::array(P::Name, 1, FixedSize{ByteSize::U4}, names)); }},
      {"3-byte pack id", [&] { common_only(Prop::content_address(P::Content, FixedSize{ByteSize::U3})); }},
      {"sort key missing from a variant",
       [&] {
         // Size exists for File but not for Dir, so a directory would have nothing to compare
         // under that key.
         Schema({}, {{T::File, {Prop::unsigned_int(P::Size)}}, {T::Dir, {}}}, std::vector<P>{P::Size});
       }},
      {"256 variants",
       [&] {
         std::vector<std::pair<T, schema::properties::Properties<P>>> variants(256, {T::File, {}});
         Schema({}, std::move(variants), std::nullopt);
       }},
      {"256 descriptors",
       [&] {
         schema::properties::Properties<P> props;
         for (int i = 0; i < 256; ++i) props.push_back(Prop::unsigned_int(P::A));
         Schema(std::move(props), {}, std::nullopt);
       }},
  };
  for (const auto& [label, make] : schemas) EXPECT_THROW(make(), velmor::Error) << label;

  // A value wider than its fixed size is refused when the store is finalised.
  auto fixed = std::make_unique<Store>(Schema({Prop::unsigned_int(P::A, FixedSize{ByteSize::U1})}, {}, std::nullopt));
  // Adding 256 is accepted here although it needs two bytes; the fixed width of one is enforced
  // when the store is finalised.
  fixed->add_entry(
      Entry::new_from_schema_idx(fixed->schema(), std::make_shared<SyncCell>(0), std::nullopt, Values{{P::A, u(256)}}));
  EXPECT_THROW(fixed->finalize(), velmor::Error);
}

// Writing consumes the creator, so it is taken by value and callers move theirs in. The pack's
// data is copied out when a pointer is given.
Buf pack_of(FinalizedDirectoryPackCreator pack, velmor::creator::PackData* data = nullptr) {
  MemoryOutStream out;
  auto d = std::move(pack).write(out);
  if (data) *data = d;
  return out.data();
}

void expect_frame(const Buf& pack) {
  // The smallest pack has 128 bytes of headers and 101 at the end. This must stop the function,
  // because the reads below would otherwise go past a short buffer.
  ASSERT_GE(pack.size(), 128u + 101);
  const std::uint64_t check_pos = read_le(pack, offset_of(&velmor::common::PackHeader::check_info_pos), 8);
  EXPECT_EQ(read_le(pack, offset_of(&velmor::common::PackHeader::pack_size), 8), pack.size());
  // The closing 101 bytes are 37 of check information and the 64-byte pack header repeated.
  EXPECT_EQ(check_pos + 101, pack.size());
  EXPECT_EQ(pack[3], 'd');
  EXPECT_EQ(read_le(pack, 4, 4), 0x0056494Bu);
  // The repeated header is stored backwards: the pack's last byte equals its first, the one before
  // it equals the second, and so on for 64 bytes.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(pack[pack.size() - 1 - i], pack[i]);
}

TEST(DirectoryPack, EmptyPack) {
  velmor::creator::PackData data;
  const Buf pack = pack_of(DirectoryPackCreator(PackId(0), 0x0056494B, {}).finalize(), &data);
  expect_frame(pack);
  using H = velmor::common::DirectoryPackHeader;
  // A table without pointers is just its four-byte CRC, so the three tables start at 128, 132 and
  // 136. The check information follows at 140, and 140 + 101 gives the full 241 bytes.
  EXPECT_EQ(read_le(pack, 64 + offset_of(&H::index_ptr_pos), 8), 128u);
  EXPECT_EQ(read_le(pack, 64 + offset_of(&H::value_store_ptr_pos), 8), 132u);
  EXPECT_EQ(read_le(pack, 64 + offset_of(&H::entry_store_ptr_pos), 8), 136u);
  EXPECT_EQ(Buf(pack.begin() + 128, pack.begin() + 140), Buf(12, 0xFF));
  EXPECT_EQ(read_le(pack, 40, 8), 140u);
  EXPECT_EQ(pack.size(), 241u);
  EXPECT_EQ(data.pack_size, 241u);
  EXPECT_EQ(data.pack_kind, velmor::common::PackKind::Directory);
  EXPECT_EQ(data.check_info.kind, velmor::common::CheckKind::Blake3);
  EXPECT_TRUE(data.free_data.empty());
}

// The archive's arrangement: two index tails, one entry store, one value store, and the three
// tables in the order indexes, value stores, entry stores.
TEST(DirectoryPack, ArchiveLayout) {
  StoreHandle names = ValueStore::new_plain();
  auto store = std::make_unique<Store>(archive_schema(names));
  const auto dir = add(*store, T::Dir, [] {
    Values v = common_values("d", u(0));
    v.emplace_back(P::FirstChild, u(1));
    v.emplace_back(P::NbChildren, u(1));
    return v;
  }());
  // The parent is the directory's final index plus one. Sorting puts "b" at 0 and "d" at 1, so
  // this yields 2 and places "inner" last.
  const auto in_dir = [dir] { return static_cast<std::uint64_t>(dir->load()) + 1; };
  const auto file =
      add_file(*store, "inner", given::UnsignedWord{Word<std::uint64_t>(std::function<std::uint64_t()>(in_dir))});
  add_file(*store, "b", u(0));

  DirectoryPackCreator creator(PackId(0), 0x0056494B, {});
  // This is the first value store added, so it gets index 0, which the name descriptor is checked
  // for at the end of the test.
  creator.add_value_store(names);
  const EntryStoreIdx s = creator.add_entry_store(std::move(store));
  creator.create_index("kiv_entries", 0, 0, s, EntryCount(3), Word<EntryIdx>(EntryIdx(0)));
  // An offset that depends on the final order is read when the index is written.
  creator.create_index("kiv_root", 0, 0, s, EntryCount(2),
                       Word<EntryIdx>(std::function<EntryIdx()>([file] { return EntryIdx(file->load()); })));
  const Buf pack = pack_of(std::move(creator).finalize());
  expect_frame(pack);

  using H = velmor::common::DirectoryPackHeader;
  EXPECT_EQ(read_le(pack, 64 + offset_of(&H::index_count), 4), 2u);
  EXPECT_EQ(read_le(pack, 64 + offset_of(&H::entry_store_count), 4), 1u);
  EXPECT_EQ(pack[64 + offset_of(&H::value_store_count)], 1);
  const std::uint64_t index_table = read_le(pack, 64 + offset_of(&H::index_ptr_pos), 8);
  const std::uint64_t value_table = read_le(pack, 64 + offset_of(&H::value_store_ptr_pos), 8);
  const std::uint64_t entry_table = read_le(pack, 64 + offset_of(&H::entry_store_ptr_pos), 8);
  // A table has eight bytes for each pointer and a four-byte CRC: two indexes take 20 bytes, and
  // one store takes 12.
  EXPECT_EQ(value_table, index_table + 2 * 8 + 4);
  EXPECT_EQ(entry_table, value_table + 8 + 4);
  EXPECT_EQ(entry_table + 8 + 4, read_le(pack, 40, 8));

  const auto pointer = [&](std::uint64_t at) { return SizedOffset::from_u64(read_le(pack, at, 8)); };
  // An index tail is 17 fixed bytes, one for the name's length and the name: 29 for "kiv_entries"
  // and 26 for "kiv_root". The second starts at 128 + 29 + 4 = 161, after the first one's CRC.
  EXPECT_EQ(pointer(index_table), (SizedOffset{29, 128}));
  EXPECT_EQ(pointer(index_table + 8), (SizedOffset{26, 161}));
  const Buf root_tail(pack.begin() + 161, pack.begin() + 161 + 26);
  // Sorted: b and d under the root, then inner under d.
  EXPECT_EQ(root_tail, container_fixtures::cat({{0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
                                                container_fixtures::desc({}, "kiv_root")}));
  EXPECT_EQ(Buf(pack.begin() + 161, pack.begin() + 161 + 30), with_crc(root_tail));
  // The entry store follows the index tails; the value store follows it.
  const SizedOffset entries = pointer(entry_table);
  const SizedOffset values = pointer(value_table);
  // The record size is read from the pack, right after the tail's head, so the offset below holds
  // whatever widths the properties were given.
  const std::uint64_t entry_size = read_le(pack, entries.offset + entry_store::tail::Head::size, 2);
  EXPECT_EQ(entries.offset, 161u + 30 + 3 * entry_size + 4);
  // Between the two tails lie the entry tail's CRC, the four bytes of "nner" and the CRC of that
  // data. Both pointers lead to a tail, not to the data before it.
  EXPECT_EQ(values.offset, entries.offset + entries.size + 4 + 4 + 4);
  // The name descriptor names value store 0.
  EXPECT_EQ(
      Buf(pack.begin() + static_cast<long>(entries.offset) + 10, pack.begin() + static_cast<long>(entries.offset) + 13),
      (Buf{0x51, 0x21, 0x00}));
  // The plain store holds the name parts beyond the first byte: "nner".
  EXPECT_EQ(read_le(pack, values.offset + 1, 8), 4u);
}

}  // namespace
