// Plain and indexed value stores: merging, ids, byte order and the bytes they write.
#include <gtest/gtest.h>

#include <string>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/directory_pack/value_store.hpp"

namespace {

using velmor::bases::types::ByteSize;
using velmor::bases::types::SizedOffset;
using velmor::bases::types::ValueStoreIdx;
using velmor::bases::write::private_::MemoryOutStream;
using namespace velmor::creator::directory_pack::value_store;
using Buf = std::vector<std::uint8_t>;

Buf bytes(std::string_view s) { return Buf(s.begin(), s.end()); }

// Appends the CRC with its highest byte first, unlike the counts and sizes in the store's tail,
// which start with the lowest.
Buf with_crc(Buf b) {
  const std::uint32_t crc = velmor::bases::crc::crc32(b);
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(crc >> shift));
  return b;
}

// A store taken apart after writing. The offset in where points at the tail, and its size leaves
// out the tail's CRC.
struct Written {
  Buf data;  // data block and CRC
  Buf tail;  // tail without CRC
  SizedOffset where;
};

// Writes to a fresh stream, so the offset returned is also the length of the data block with its
// CRC, and can be used to split the output. The order is data, CRC, tail, CRC.
Written write(StoreHandle& store) {
  MemoryOutStream out;
  const SizedOffset where = store.write(out);
  const Buf& all = out.data();
  Written w{
      Buf(all.begin(), all.begin() + static_cast<long>(where.offset)),
      Buf(all.begin() + static_cast<long>(where.offset), all.begin() + static_cast<long>(where.offset + where.size)),
      where};
  // The tail's CRC follows it and ends the store.
  EXPECT_EQ(Buf(all.begin() + static_cast<long>(where.offset), all.end()), with_crc(w.tail));
  return w;
}

struct Case {
  const char* label;
  bool indexed;
  std::vector<std::string> values;
  std::vector<std::uint64_t> ids;  // per value added
  std::string data;
  Buf tail;
};

// In a plain store an id is the byte offset of the value in the sorted data: "ab", "a", "b" give
// "aabb" with "a" at 0, "ab" at 1 and "b" at 3. In an indexed store it is the rank: with "", "a",
// "b" the ids are 0, 1, 2. That tail holds 1, the count in 8 bytes, the offset width, the data
// size 2, then the ends 0 and 1 of all values but the last.
TEST(ValueStore, WorkedExamples) {
  const std::vector<Case> cases = {
      {"plain b a b", false, {"b", "a", "b"}, {1, 0, 1}, "ab", {0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"plain ab a b a", false, {"ab", "a", "b", "a"}, {1, 0, 3, 0}, "aabb", {0, 4, 0, 0, 0, 0, 0, 0, 0}},
      {"plain empty and x", false, {"", "x"}, {0, 0}, "x", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"plain empty", false, {}, {}, "", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"indexed b a b empty", true, {"b", "a", "b", ""}, {2, 1, 2, 0}, "ab", {1, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1}},
      {"indexed empty", true, {}, {}, "", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"indexed only the empty value", true, {""}, {0}, "", {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StoreHandle store = c.indexed ? ValueStore::new_indexed(0) : ValueStore::new_plain();
    std::vector<ValueHandle> handles;
    for (const auto& v : c.values) handles.push_back(store.add_value(bytes(v)));
    // Ids depend on the sorted order of all values, so the handles are read only after this call.
    store.finalize(ValueStoreIdx(3));
    EXPECT_EQ(store.get_idx(), ValueStoreIdx(3));
    for (std::size_t i = 0; i < handles.size(); ++i) {
      EXPECT_EQ(handles[i].get(), c.ids[i]) << "value " << i;
      EXPECT_EQ(handles[i].get(), c.ids[i]) << "kept id " << i;
    }
    EXPECT_EQ(store.key_size(), ByteSize::U1);
    const Written w = write(store);
    EXPECT_EQ(w.data, with_crc(bytes(c.data)));
    EXPECT_EQ(w.tail, c.tail);
  }
  // The CRC of the worked example's data block.
  EXPECT_EQ(with_crc(bytes("ab")), (Buf{'a', 'b', 0x4D, 0x9B, 0x12, 0xDF}));
}

// Positions follow the order of adding, not the sorted order, and an equal value gets the position
// of the first one.
TEST(ValueStore, IndexedAdditionReusesTheEqualValue) {
  StoreHandle store = ValueStore::new_indexed();
  EXPECT_EQ(store.add_position(bytes("b")), 0u);
  EXPECT_EQ(store.add_position(bytes("a")), 1u);
  EXPECT_EQ(store.add_position(bytes("b")), 0u);
}

// Bytes compare unsigned, a proper prefix first; a signed-char comparison would put 0xC3 first.
TEST(ValueStore, OrderIsUnsignedBytesWithPrefixFirst) {
  const std::vector<std::string> sorted = {"", "Z", "a", "a0", "ab", "b", "z", "\x7f", "\xc3", "\xc3\xa9", "\xff"};
  StoreHandle store = ValueStore::new_indexed();
  std::vector<std::uint64_t> positions;
  // Added in reverse, so that keeping the order of adding could not pass for sorting. "\xff" gets
  // position 0 and "" position 10.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) positions.push_back(store.add_position(bytes(*it)));
  store.finalize(ValueStoreIdx(0));
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Value i was added as number 10 - i, so get() must turn that position into the rank i.
    EXPECT_EQ(store.get(positions[sorted.size() - 1 - i]), i) << "value " << i;
  }
}

// Below 1,024 values the duplicate is found by a scan, from 1,024 on by a parallel search.
TEST(ValueStore, DuplicatesFoundOnBothSidesOfTheParallelThreshold) {
  // Runs with 1,023 and 1,024 values. Looking up the first and the last one catches a search that
  // misses an edge of its range.
  for (const std::size_t count : {parallel_search_threshold - 1, parallel_search_threshold}) {
    StoreHandle store = ValueStore::new_indexed();
    for (std::size_t i = 0; i < count; ++i) store.add_position(bytes("v" + std::to_string(i)));
    EXPECT_EQ(store.add_position(bytes("v0")), 0u) << count;
    EXPECT_EQ(store.add_position(bytes("v" + std::to_string(count - 1))), count - 1) << count;
    // The two duplicates added nothing, so a new value gets the next position, count.
    EXPECT_EQ(store.add_position(bytes("new")), count) << count;
  }
}

TEST(ValueStore, KeySizeFollowsCountOrDataSize) {
  // The count itself must fit in the key: 256 values need two bytes although the highest id is
  // 255.
  for (const auto& [count, expected] : {std::pair{255u, ByteSize::U1}, std::pair{256u, ByteSize::U2}}) {
    StoreHandle store = ValueStore::new_indexed();
    for (unsigned i = 0; i < count; ++i) store.add_position(bytes(std::to_string(i)));
    store.finalize(ValueStoreIdx(0));
    EXPECT_EQ(store.key_size(), expected) << count;
  }
  // A plain store goes by the data size instead: 65,536 bytes take three bytes.
  for (const auto& [size, expected] : {std::pair{65535u, ByteSize::U2}, std::pair{65536u, ByteSize::U3}}) {
    StoreHandle store = ValueStore::new_plain();
    store.add_position(Buf(size, 'x'));
    store.finalize(ValueStoreIdx(0));
    EXPECT_EQ(store.key_size(), expected) << size;
  }
}

// An indexed store never grows a tail that its 16-bit pointer could not describe.
TEST(ValueStore, IndexedStoreRefusesAValueItsTailCannotHold) {
  StoreHandle store = ValueStore::new_indexed();
  // A first value of 2^24 bytes makes the offsets 4 bytes wide: 10 + 4 n <= 65,535 holds 16,381 values.
  store.add_position(Buf(std::size_t{1} << 24, 'x'));
  // Starts at 1 because the large value has position 0. Each later value spells its own position
  // in two bytes, which keeps them all distinct.
  std::uint32_t i = 1;
  for (; i < 16381; ++i) store.add_position(Buf{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
  // This would be value 16,382 and make the tail 10 + 4 * 16,382 = 65,538 bytes, past 65,535.
  EXPECT_THROW(store.add_position(Buf{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}), velmor::Error);
  // An equal value still resolves to the stored one.
  EXPECT_EQ(store.add_position(Buf{0, 5}), 5u);
  store.finalize(ValueStoreIdx(0));
  // The refused value left no trace: the tail is 65,534 bytes, for 16,381 values.
  EXPECT_EQ(write(store).where.size, 10u + 4 * 16381);
}

TEST(ValueStore, PlainStoreWritesAtTheStreamPosition) {
  StoreHandle store = ValueStore::new_plain();
  store.add_position(bytes("hello"));
  store.finalize(ValueStoreIdx(0));
  MemoryOutStream out;
  out.write_all(Buf(1000, 0));
  const SizedOffset where = store.write(out);
  // The offset counts from the start of the stream: 1000 bytes before, 5 of data and 4 of CRC make
  // 1009. The tail of 9 bytes and its CRC then end at 1022.
  EXPECT_EQ(where, (SizedOffset{9, 1009}));
  EXPECT_EQ(out.data().size(), 1022u);
}

}  // namespace
