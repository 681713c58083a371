// Property readers over records, array values and their order, and the range search.
#include <gtest/gtest.h>

#include "test_support/velmor_names.hpp"
#include "test_support/container_fixtures.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace {

using namespace kiv_test::velmor_names;
using namespace container_fixtures;
using velmor::reader::directory_pack::DirectoryPack;
using velmor::reader::directory_pack::ValueStorage;
using velmor::reader::directory_pack::builder::property::ArrayProperty;
using velmor::reader::directory_pack::builder::property::ContentProperty;
using velmor::reader::directory_pack::builder::property::IntProperty;
using velmor::reader::directory_pack::layout::property::Property;
namespace raw = velmor::reader::directory_pack::raw_layout;

// A value storage whose store 0 is a plain store over `data`, and store 1 an indexed one.
struct Fixture {
  std::shared_ptr<ValueStorage> values;
  velmor::bases::io::SourcePtr record_source;

  // The order of the two pushes gives the stores their indexes: properties in these tests name 0
  // for the plain store and 1 for the indexed one.
  explicit Fixture(const Buf& data, const Buf& record = {}) {
    DirPack pack;
    pack.value_stores.push_back(Store{data, plain_store_tail(data.size())});
    // The ends 2, 4 and 6 cut the data into three little-endian values: 0x0007, 0x002A and 0x0100.
    pack.value_stores.push_back(Store{Buf{0x07, 0x00, 0x2A, 0x00, 0x00, 0x01}, indexed_store_tail({2, 4, 6}, 3, 1)});
    values = std::make_shared<ValueStorage>(DirectoryPack::open(memory_reader(pack.build())));
    record_source = velmor::bases::io::make_buffer_source(record);
  }
  // Covers the whole record. The slice is made from the source that this fixture holds, so keep
  // the fixture alive while the slice is in use.
  ByteSlice record() const { return ByteSlice(*record_source, Range{0, record_source->size()}); }
};

// Describes an array whose record bytes are the length, then the inline bytes, then the key. A
// length_width of 0 leaves the size unset, which means no length field; a deported array has a
// 1-byte key into store 0.
Property array_at(std::uint64_t offset, unsigned length_width, std::uint8_t fixed, bool deported) {
  raw::Array a;
  if (length_width) a.size = velmor::bases::types::byte_size_from(length_width);
  a.fixed_array_len = fixed;
  if (deported)
    a.deported = raw::ArrayStore{velmor::bases::types::ByteSize::U1, velmor::bases::types::ValueStoreIdx(0)};
  return Property{offset, a};
}
std::string str(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(ReaderArray, InlineAndDeportedParts) {
  // 'hello' with one inline byte: the store gives 'ello' from offset 2.
  const Fixture f(bytes("xxello"), cat({Buf{5}, bytes("h"), Buf{2}}));
  const auto prop = ArrayProperty::from(array_at(0, 1, 1, true), *f.values);
  EXPECT_EQ(str(prop.create(f.record()).to_vec()), "hello");

  // Length 0: nothing counts, the store is not asked (an id past the store would fail).
  const Fixture zero(bytes("ab"), cat({Buf{0}, bytes("z"), Buf{200}}));
  // The key 200 lies far past the 2-byte store, so an empty result shows that it was not followed.
  EXPECT_EQ(str(ArrayProperty::from(array_at(0, 1, 1, true), *zero.values).create(zero.record()).to_vec()), "");
  // Length below fixed_array_len: only the first bytes count.
  const Fixture shortf(bytes("ab"), cat({Buf{2}, bytes("wxyz"), Buf{200}}));
  // Length 2 is less than the 4 inline bytes, so nothing is left for the store and the key 200 is
  // again not followed.
  EXPECT_EQ(str(ArrayProperty::from(array_at(0, 1, 4, true), *shortf.values).create(shortf.record()).to_vec()), "wx");
  // No length field over a plain store cannot be resolved.
  const Fixture unsized(bytes("ab"), cat({bytes("q"), Buf{0}}));
  // Creating the array succeeds; only to_vec() fails, because it needs the store's part and a
  // plain store has no ends from which to tell its length.
  const auto u = ArrayProperty::from(array_at(0, 0, 1, true), *unsized.values).create(unsized.record());
  EXPECT_EQ(text(error_of([&] { u.to_vec(); })), "Cannot use unsized with PlainValueStore");
  // An array that runs past its record.
  const Fixture past(bytes("ab"), cat({Buf{5}, bytes("h")}));
  // The layout needs 3 bytes, for length, inline byte and key, but the record has 2. Here create()
  // itself throws.
  EXPECT_NE(text(error_of([&] {
              ArrayProperty::from(array_at(0, 1, 1, true), *past.values).create(past.record());
            })).find("Out of slice"),
            std::string::npos);
}

TEST(ReaderArray, OrdersBytesUnsignedWithPrefixFirst) {
  // Spells "ab" with 'a' inline and 'b' in the store, so the comparisons below have to run across
  // both parts.
  const Fixture f(bytes("b"), cat({Buf{2}, bytes("a"), Buf{0}}));
  const auto ab = ArrayProperty::from(array_at(0, 1, 1, true), *f.values).create(f.record());
  // The result is the array's order relative to the sought bytes: "ab" is less than "abc" and
  // greater than "a". For "a\xE9" the second bytes decide, 0x62 against 0xE9; read as signed
  // values they would give the opposite answer.
  const std::vector<std::pair<std::string, std::strong_ordering>> cases = {
      {"abc", std::strong_ordering::less},   {"ab", std::strong_ordering::equal}, {"a", std::strong_ordering::greater},
      {"b", std::strong_ordering::less},     {"", std::strong_ordering::greater}, {"a\xE9", std::strong_ordering::less},
      {"aa", std::strong_ordering::greater},
  };
  for (const auto& [sought, order] : cases) {
    EXPECT_EQ(ab.partial_cmp(bytes(sought)), order) << sought;
  }
  // 0xE9 must rank above 'z', 0x7A. The length 1 is covered by the inline byte, so the empty store
  // adds nothing.
  const Fixture high(bytes(""), cat({Buf{1}, Buf{0xE9}, Buf{0}}));
  EXPECT_EQ(ArrayProperty::from(array_at(0, 1, 1, true), *high.values).create(high.record()).partial_cmp(bytes("z")),
            std::strong_ordering::greater);
}

TEST(ReaderInt, PlainDefaultAndDeported) {
  // Offset 1 with width 2 reads 0x22, 0x33, which is 0x3322 in little-endian order. The last byte,
  // 0x01, serves as the key further down.
  const Fixture f(bytes(""), Buf{0x11, 0x22, 0x33, 0x01});
  EXPECT_EQ(
      IntProperty::from(Property{1, raw::UnsignedInt{velmor::bases::types::ByteSize::U2, std::nullopt}}, *f.values)
          .create(f.record()),
      0x3322u);
  // A default is returned without reading (the offset lies past the record).
  EXPECT_EQ(IntProperty::from(Property{99, raw::UnsignedInt{velmor::bases::types::ByteSize::U2, 7}}, *f.values)
                .create(f.record()),
            7u);
  // Deported into the indexed store 1: values 0x0007, 0x002A, 0x0100; the key is the record's last byte.
  raw::DeportedUnsignedInt dep;
  // This is the width of the value in the store, while the key below has its own width in the
  // record. Key 1 selects the second value, 0x002A.
  dep.size = velmor::bases::types::ByteSize::U2;
  dep.store_idx = velmor::bases::types::ValueStoreIdx(1);
  dep.key = velmor::bases::types::ByteSize::U1;
  EXPECT_EQ(IntProperty::from(Property{3, dep}, *f.values).create(f.record()), 0x2Au);
  // The key now lies in the property instead of the record, so the third value, 0x0100, is known
  // without a record and constant() can return it.
  dep.key = std::uint64_t{2};
  const auto constant = IntProperty::from(Property{0, dep}, *f.values);
  EXPECT_EQ(constant.constant(), 0x100u);
  // A record too short for its integer.
  EXPECT_ANY_THROW(
      IntProperty::from(Property{3, raw::UnsignedInt{velmor::bases::types::ByteSize::U4, std::nullopt}}, *f.values)
          .create(f.record()));
  // Wrong kinds, and a store index past the table.
  for (const raw::PropertyKind& kind : {raw::PropertyKind{raw::SignedInt{}}, raw::PropertyKind{raw::Padding{}}}) {
    // The kind is checked in from(), before any record is involved. A signed integer is refused
    // here just like a padding.
    const auto e = error_of([&] { IntProperty::from(Property{0, kind}, *f.values); });
    EXPECT_EQ(text(e), "Invalid key");
    EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::Other>(e.kind()));
  }
  EXPECT_EQ(text(error_of([&] { ArrayProperty::from(Property{0, raw::UnsignedInt{}}, *f.values); })), "Invalid key");
  EXPECT_EQ(text(error_of([&] { ContentProperty::from(Property{0, raw::UnsignedInt{}}); })), "Invalid key");
  // Only indexes 0 and 1 exist. A bad index is also caught in from(), not at the first create().
  dep.store_idx = velmor::bases::types::ValueStoreIdx(7);
  EXPECT_EQ(text(error_of([&] {
              IntProperty::from(Property{0, dep}, *f.values);
            })),
            "Value store index (7) is past the store count (2)");
}

TEST(ReaderContent, PackIdDefaultAndWidths) {
  // Both properties start at offset 1, so 0xAA must not show up in any result.
  const Fixture f(bytes(""), Buf{0xAA, 0x34, 0x12, 0x02, 0x00});
  const auto with_default = ContentProperty::from(
      Property{1, raw::ContentAddress{velmor::bases::types::ByteSize::U1, velmor::bases::types::ByteSize::U2, 1}});
  // The pack id is a default and takes no bytes, so the content id starts right at offset 1: 0x34,
  // 0x12 gives 0x1234.
  const auto a = with_default.create(f.record());
  EXPECT_EQ(a.pack_id.value, 1);
  EXPECT_EQ(a.content_id.value, 0x1234u);
  const auto full = ContentProperty::from(Property{
      1, raw::ContentAddress{velmor::bases::types::ByteSize::U2, velmor::bases::types::ByteSize::U2, std::nullopt}});
  // Without a default the same two bytes are the pack id, and the content id moves on to 0x02,
  // 0x00.
  const auto b = full.create(f.record());
  EXPECT_EQ(b.pack_id.value, 0x1234);
  EXPECT_EQ(b.content_id.value, 2u);
  // The property ends at 1 + 2 + 2 = 5, one byte past this shortened record.
  EXPECT_ANY_THROW(full.create(ByteSlice(*f.record_source, Range{0, 4})));
}

// Answers from a fixed table and records which entries were asked.
struct Scripted final : velmor::reader::directory_pack::range::CompareTrait {
  explicit Scripted(std::function<std::strong_ordering(std::uint32_t)> f) : answer(std::move(f)) {}
  std::function<std::strong_ordering(std::uint32_t)> answer;
  std::vector<std::uint32_t> asked;
  // Gives the order of the entry relative to the sought value, so less sends the search to later
  // entries. The index is noted before the answer is computed and thus stays listed even if the
  // answer throws.
  std::strong_ordering compare_entry(EntryIdx idx) override {
    asked.push_back(idx.value);
    return answer(idx.value);
  }
};

TEST(ReaderRange, BinarySearch) {
  using velmor::reader::directory_pack::range::Range;
  // Throws when asked, so an empty range has to be settled without a comparison.
  Scripted never([](std::uint32_t) -> std::strong_ordering { throw std::logic_error("asked"); });
  EXPECT_EQ((Range{EntryIdx(4), EntryIdx(4)}.find(never)), std::nullopt);

  Scripted middle([](std::uint32_t i) { return i <=> 11u; });
  // The result counts from the start of the range: entry 11 in a range from 10 is 1. It is also
  // the first entry probed, so one comparison is enough.
  EXPECT_EQ((Range{EntryIdx(10), EntryIdx(13)}.find(middle)), 1u);
  EXPECT_EQ(middle.asked, (std::vector<std::uint32_t>{11}));

  Scripted all_less([](std::uint32_t) { return std::strong_ordering::less; });
  EXPECT_EQ((Range{EntryIdx(0), EntryIdx(4)}.find(all_less)), std::nullopt);
  // Of entries 0 to 3 the search asks 2, moves right, asks 3 and finds nothing left. It must not
  // ask 4, which lies past the end.
  EXPECT_EQ(all_less.asked, (std::vector<std::uint32_t>{2, 3}));

  // Every entry of a sorted range is found, none between.
  for (std::uint32_t n = 1; n < 40; ++n) {
    // The n entries hold the odd values 1 to 2n - 1, so each even number falls before, between or
    // after them. With n = 3, sought 5 is found at 2, while 4 and 6 are not found.
    for (std::uint32_t sought = 0; sought <= 2 * n; ++sought) {
      // Entry 100 holds 1, entry 101 holds 3. Starting the range at 100 would expose a result that
      // is not relative to its start.
      Scripted s([&](std::uint32_t i) { return (2 * (i - 100) + 1) <=> sought; });
      const auto found = Range{EntryIdx(100), EntryIdx(100 + n)}.find(s);
      EXPECT_EQ(found.has_value(), sought % 2 == 1 && sought < 2 * n) << n << " " << sought;
      if (found) {
        EXPECT_EQ(2 * *found + 1, sought);
      }
    }
  }
}

}  // namespace
