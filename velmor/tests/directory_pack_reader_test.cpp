// Value stores, indexes, entry stores and the directory pack, read from packs built by hand.
#include <gtest/gtest.h>

#include "test_support/velmor_names.hpp"
#include "test_support/container_fixtures.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace {

using namespace kiv_test::velmor_names;
using namespace container_fixtures;
using velmor::reader::directory_pack::DirectoryPack;
using velmor::reader::directory_pack::ValueStorage;
using velmor::reader::directory_pack::range::Range;
using velmor::reader::directory_pack::value_store::ValueStore;

// Builds packs in memory from chosen bytes, opens them as directory packs and compares what comes
// back, or the error text, with literal values. The value store tests wrap a single store in a
// pack through store_of, while the pack tests start from kiv_dir_pack and replace a tail or flip a
// bit before opening. Stores are parsed when a storage object is asked for them by index, so a
// pack with a bad entry store tail still opens and the failure shows at the get call.
std::shared_ptr<const DirectoryPack> open_pack(const Buf& pack) { return DirectoryPack::open(memory_reader(pack)); }
std::string str(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// The DirPack, its built bytes and the ValueStorage all end with this function, yet callers go on
// reading from the result. The returned store therefore has to keep alive whatever it reads from.
std::shared_ptr<const ValueStore> store_of(const Store& store) {
  DirPack pack;
  pack.value_stores.push_back(store);
  return ValueStorage(open_pack(pack.build())).get_value_store(ValueStoreIdx(0));
}

TEST(ReaderValueStore, IndexedValuesAndIds) {
  // The tail lists one-byte end offsets for three values; a value begins where the one before it
  // ends, and the first begins at 0. With ends 2, 5 and 9, value 1 covers bytes 2 to 4, "cde".
  const auto store = store_of({bytes("abcdefghi"), indexed_store_tail({2, 5, 9}, 3, 1)});
  EXPECT_EQ(str(store->get_data(0, std::nullopt)), "ab");
  EXPECT_EQ(str(store->get_data(1, std::nullopt)), "cde");
  EXPECT_EQ(str(store->get_data(2, std::nullopt)), "fghi");
  // A given size replaces the length taken from the end offsets: two bytes from the start of value
  // 1 give "cd".
  EXPECT_EQ(str(store->get_data(1, 2)), "cd");
  EXPECT_EQ(text(error_of([&] { store->get_data(3, std::nullopt); })), "3 is not a valid id");
  EXPECT_EQ(store->debug(), "Indexed");
  // A given size never reaches past the data.
  EXPECT_NE(text(error_of([&] { store->get_data(2, 5); })).find("runs past the store's data"), std::string::npos);

  // Kind 1, a count of 0 in eight bytes, one-byte offsets and a data size of 0. With no values,
  // even id 0 is out of range.
  const auto empty = store_of({{}, cat({Buf{1}, le(0, 8), Buf{1}, Buf{0}})});
  EXPECT_EQ(text(error_of([&] { empty->get_data(0, std::nullopt); })), "0 is not a valid id");
}

TEST(ReaderValueStore, PlainValuesNeedASizeAndStayInside) {
  const auto store = store_of({bytes("0123456789"), plain_store_tail(10)});
  EXPECT_EQ(str(store->get_data(4, 3)), "456");
  // An empty read at the very end is accepted, because 10 + 0 equals the data size and does not
  // pass it.
  EXPECT_EQ(str(store->get_data(10, 0)), "");
  EXPECT_EQ(text(error_of([&] { store->get_data(4, std::nullopt); })), "Cannot use unsized with PlainValueStore");
  EXPECT_NE(text(error_of([&] { store->get_data(8, 3); })).find("runs past"), std::string::npos);
  // The largest 64-bit offset plus 2 wraps round to 1, which would look as if it lay inside the
  // ten bytes. The bounds check must not depend on that sum.
  EXPECT_NE(text(error_of([&] { store->get_data(~0ull, 2); })).find("runs past"), std::string::npos);
}

TEST(ReaderValueStore, RefusedTails) {
  // End offsets must stay within the data and must not go down. In the four-byte store, an end of
  // 2 after an end of 3 would give the second value a negative length.
  const std::vector<std::pair<Store, std::string>> cases = {
      {{{}, cat({Buf{2}, le(0, 8)})}, "Invalid ValueStoreKind (2)"},
      {{{}, cat({Buf{1}, le(1, 8), Buf{9}, Buf{0}})}, "Not a valid size of ByteSize"},
      {{bytes("abc"), indexed_store_tail({5, 3}, 2, 1)}, "Value end offset (5) is not valid in a store of Size : 3"},
      {{bytes("abcd"), indexed_store_tail({3, 2, 4}, 3, 1)},
       "Value end offset (2) is not valid in a store of Size : 4"},
      // A count that the tail cannot hold is refused before anything is reserved for it.
      {{{}, cat({Buf{1}, le(1ull << 60, 8), Buf{1}, Buf{0}})},
       "Value count (1152921504606846976) does not fit the store's tail"},
      // The data size claims more than lies before the tail.
      {{{}, plain_store_tail(1u << 20)}, "Value store data (Size : 1048576) lies before its pack"},
  };
  for (const auto& [store, message] : cases) {
    EXPECT_EQ(text(error_of([&] { store_of(store); })), message);
  }
}

TEST(ReaderDirectoryPack, IndexesByNameAndRanges) {
  const auto pack = open_pack(kiv_dir_pack().build());
  const auto root = pack->get_index_from_name("kiv_root");
  EXPECT_EQ(root.entry_count.value, 3u);
  EXPECT_EQ(pack->get_index_from_name("kiv_entries").entry_count.value, 5u);
  const auto e = error_of([&] { pack->get_index_from_name("kiv_nothing"); });
  EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::Other>(e.kind()));
  EXPECT_EQ(text(e), "Cannot find index kiv_nothing");

  EXPECT_EQ(Range::from_offset_count(EntryIdx(5), EntryCount(3)), (Range{EntryIdx(5), EntryIdx(8)}));
  EXPECT_TRUE(Range::from_offset_count(EntryIdx(5), EntryCount(0)).is_empty());
  // Entry indexes have 32 bits: 0xFFFFFFF0 + 0x20 is 0x100000010, which cut to 32 bits would be
  // 0x10 and put the end before the beginning.
  EXPECT_ANY_THROW(Range::from_offset_count(EntryIdx(0xFFFFFFF0), EntryCount(0x20)));
  // The children of a directory come from its record: they must lie within the entries.
  EXPECT_EQ(Range::checked(3, 2, EntryCount(5)), (Range{EntryIdx(3), EntryIdx(5)}));
  // The end is exclusive, so 3 + 2 = 5 just fits five entries while 4 + 2 = 6 does not.
  EXPECT_EQ(text(error_of([&] { Range::checked(4, 2, EntryCount(5)); })),
            "Range of 2 entries from 4 runs past the entries (5)");
  // In 64 bits this sum wraps to 1, which is below 5, so the check has to catch the overflow as
  // well as the bound.
  EXPECT_ANY_THROW(Range::checked(~0ull, 2, EntryCount(5)));
}

TEST(ReaderDirectoryPack, StoresAreParsedOnceAndIndexesChecked) {
  const auto pack = open_pack(kiv_dir_pack().build());
  const auto values = velmor::reader::directory_pack::create_value_storage(pack);
  const auto entries = velmor::reader::directory_pack::create_entry_storage(pack);
  // This compares pointers, not contents: the second request must return the very object that the
  // first one parsed.
  EXPECT_EQ(values->get_value_store(ValueStoreIdx(0)), values->get_value_store(ValueStoreIdx(0)));
  const auto store = pack->get_index_from_name("kiv_root").get_store(*entries);
  EXPECT_EQ(store, entries->get_entry_store(EntryStoreIdx(0)));
  EXPECT_EQ(store->entry_count().value, 5u);
  EXPECT_EQ(store->get_entry(EntryIdx(4)).size(), 17u);
  EXPECT_EQ(store->get_entry(EntryIdx(1)).read_u8(1), 'h');
  EXPECT_EQ(text(error_of([&] { store->get_entry(EntryIdx(5)); })),
            "Entry index (Idx : 5) is not valid in regard of entry count (Count : 5)");
  EXPECT_EQ(text(error_of([&] { values->get_value_store(ValueStoreIdx(7)); })),
            "Value store index (7) is past the store count (1)");
  // The first index past the end is the count itself, so a store count of 1 allows index 0 and no
  // more.
  EXPECT_EQ(text(error_of([&] { entries->get_entry_store(EntryStoreIdx(1)); })),
            "Entry store index (1) is past the store count (1)");
}

TEST(ReaderDirectoryPack, RefusesDamagedPacks) {
  EXPECT_EQ(text(error_of([&] {
              DirPack p;
              Buf built = p.build();
              // A content pack's kind byte, with the header's CRC made right again.
              Buf header(built.begin(), built.begin() + 60);
              header[3] = 'c';
              // The CRC covers the first 60 bytes and takes the next four. Without a matching one
              // the header could be refused for its checksum before its kind was looked at.
              const Buf fixed = with_crc(header);
              std::copy(fixed.begin(), fixed.end(), built.begin());
              open_pack(built);
            })),
            "Pack Magic is not DirectoryPack");

  // A damaged entry store fails each time it is asked for, and never poisons its slot.
  DirPack damaged = kiv_dir_pack();
  // The layout declares 17-byte records and three variants, but its descriptors give a one-byte
  // property and a single variant, so they cannot agree.
  damaged.entry_stores[0].tail = entry_store_tail(layout_block(5, 17, 3, {desc({0x20}, "a"), variant("x")}));
  const auto pack = open_pack(damaged.build());
  const auto entries = velmor::reader::directory_pack::create_entry_storage(pack);
  EXPECT_ANY_THROW(entries->get_entry_store(EntryStoreIdx(0)));
  EXPECT_ANY_THROW(entries->get_entry_store(EntryStoreIdx(0)));

  // Records claimed beyond the pack.
  DirPack huge = kiv_dir_pack();
  // 0xFFFFFFFF records of 17 bytes come to about 73 GB. Records sit just before their tail, so
  // their start would fall before the first byte of the pack.
  huge.entry_stores[0].tail = entry_store_tail(layout_block(0xFFFFFFFF, 17, 3, kiv_descriptors()));
  const auto e = error_of([&] {
    velmor::reader::directory_pack::create_entry_storage(open_pack(huge.build()))->get_entry_store(EntryStoreIdx(0));
  });
  EXPECT_NE(text(e).find("lies before its pack"), std::string::npos) << text(e);

  // An entry-checked store is refused.
  DirPack checked = kiv_dir_pack();
  checked.entry_stores[0].tail = entry_store_tail(layout_block(5, 17, 3, kiv_descriptors(), 1));
  EXPECT_EQ(text(error_of([&] {
              velmor::reader::directory_pack::create_entry_storage(open_pack(checked.build()))
                  ->get_entry_store(EntryStoreIdx(0));
            })),
            "Entry stores with checked entries are not supported");

  // A record block whose CRC does not match.
  Buf bad = kiv_dir_pack().build();
  // The sum walks the pack: 128 bytes of headers, the two index tails of 29 and 26 bytes with a
  // four-byte CRC after each, then three bytes into the records, which begin at 191.
  bad[128 + 29 + 4 + 26 + 4 + 3] ^= 0x40;  // inside the first record
  EXPECT_NE(text(error_of([&] {
              velmor::reader::directory_pack::create_entry_storage(open_pack(bad))->get_entry_store(EntryStoreIdx(0));
            })).find("Not a valid checksum"),
            std::string::npos);
}

}  // namespace
