// Contents written by the content pack writer read back byte for byte, in every compression and
// cluster layout: full clusters of 4095 blobs, a content over 4 MiB alone in its cluster, raw and
// compressed clusters side by side, empty contents.
#include <gtest/gtest.h>

#include <random>

#include "test_support/velmor_names.hpp"
#include "test_support/pack_fixtures.hpp"
#include "velmor/bases/io/file_source.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/content_pack/creator.hpp"
#include "velmor/reader/content_pack/content_pack.hpp"

namespace {

using namespace kiv_test::velmor_names;
using namespace reader_fixtures;
using velmor::creator::Compression;
using velmor::creator::ContentHint;
using velmor::creator::MemoryInputReader;
using velmor::creator::content_pack::ContentPackCreator;
using velmor::reader::content_pack::ContentPack;

// Writes 4124 contents into one pack, keeps each one's bytes under the index the creator returned,
// then reads the pack back from a file and from memory and compares. One generator with a fixed
// seed supplies sizes and random bytes, so every compression gets the same input, and changing one
// draw changes the contents after it. Contents that are not random repeat a 14-byte phrase, which
// compresses well.
Buf make_content(std::mt19937& rng, std::size_t size, bool random) {
  Buf b(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The size shifts the phrase, so contents of different lengths mostly start differently: size
    // 16 starts at 16 % 14 = 2, the "v". The modulus also leaves out the literal's terminating
    // zero.
    b[i] = random ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>("kiv pack blob "[(i + size) % 14]);
  }
  return b;
}

struct Written {
  Buf pack;
  std::vector<std::pair<std::uint32_t, Buf>> contents;  // content index, bytes
};

Written write_pack(Compression compression) {
  std::mt19937 rng(42);
  auto creator = ContentPackCreator::new_from_output_with_progress(std::make_unique<MemoryOutStream>(), PackId(1),
                                                                   0x0056494B, {}, compression, nullptr, 3);
  Written w;
  auto add = [&](Buf bytes, ContentHint hint) {
    // The bytes move into the record only after the reader has been built from them and the add
    // has returned.
    const auto address = creator.add_content(std::make_unique<MemoryInputReader>(bytes), hint);
    EXPECT_EQ(address.pack_id, PackId(1));
    w.contents.emplace_back(address.content_id.value, std::move(bytes));
  };
  // 4100 tiny contents fill one cluster and open the next.
  for (int i = 0; i < 4100; ++i) add(make_content(rng, rng() % 24, false), ContentHint::Compressed);
  add({}, ContentHint::Compressed);
  add({}, ContentHint::Raw);
  add(make_content(rng, (4 << 20) + 12345, false), ContentHint::Compressed);
  // Even rounds are random and odd ones repetitive, so detection meets both kinds, in sizes from
  // 1000 to 60999.
  for (int i = 0; i < 20; ++i) add(make_content(rng, 1000 + rng() % 60'000, i % 2 == 0), ContentHint::Detect);
  add(make_content(rng, 300'000, true), ContentHint::Raw);
  auto done = std::move(creator).finalize();
  w.pack = std::move(dynamic_cast<MemoryOutStream&>(*done.output)).take();
  return w;
}

std::string compression_name(const testing::TestParamInfo<Compression>& info) {
  static const char* const names[] = {"None", "Lz4", "Lzma", "Zstd"};
  // The names are indexed by the numeric value of `kind`, so their order has to follow that enum.
  return names[static_cast<int>(info.param.kind)];
}

class WrittenPack : public testing::TestWithParam<Compression> {};

TEST_P(WrittenPack, ReadsBackByteForByte) {
  const Written w = write_pack(GetParam());
  // In a file after some other bytes, as in a container, and held in memory.
  Buf file(777, 0x11);
  append(file, w.pack);
  const TempFile tmp(file);
  const auto from_file = ContentPack::create(
      Reader(velmor::bases::io::FileSource::open(tmp.path), velmor::bases::io::Range{777, 777 + w.pack.size()}));
  const auto in_memory = ContentPack::create(memory_reader(w.pack));
  EXPECT_EQ(from_file->header().content_count, w.contents.size());
  // The 4100 small contents alone exceed one cluster's 4095 blobs.
  EXPECT_GE(from_file->header().cluster_count, 2u);
  for (ContentPack* pack : {from_file.get(), in_memory.get()}) {
    for (const auto& [index, bytes] : w.contents) {
      const auto region = pack->get_content(ContentIdx(index));
      // Has to come before `std::equal`, which takes no end for `bytes` and would read past it if
      // the region were longer.
      ASSERT_EQ(region.size(), bytes.size()) << "content " << index;
      const auto slice = region.read_slice(0, region.size());
      ASSERT_TRUE(std::equal(slice.bytes().begin(), slice.bytes().end(), bytes.begin())) << "content " << index;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCompression, WrittenPack,
                         testing::Values(Compression::none(), Compression::lz4(), Compression::lzma(1),
                                         Compression::zstd()),
                         compression_name);

}  // namespace
