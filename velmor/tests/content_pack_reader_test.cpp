// The content pack reader over packs built by hand: every compression, the checks of damaged
// values, the cluster cache.
#include <gtest/gtest.h>

#include "test_support/velmor_names.hpp"
#include "test_support/pack_fixtures.hpp"
#include "test_support/content_pack_builder.hpp"
#include "velmor/bases/io/file_source.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/reader/content_pack/content_pack.hpp"

namespace {

using velmor::bases::record::offset_of;
using namespace kiv_test::velmor_names;
using namespace reader_fixtures;
using velmor::reader::content_pack::ContentPack;

Buf bytes_of(const ByteRegion& region) {
  const auto slice = region.read_slice(0, region.size());
  return Buf(slice.bytes().begin(), slice.bytes().end());
}

Buf text(std::size_t n, std::uint8_t seed) {
  Buf b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + (i * seed + i / 7) % 26);
  return b;
}

std::unique_ptr<ContentPack> open_in_file(const BuiltPack& pack, std::unique_ptr<TempFile>& keep,
                                          std::size_t at = 300) {
  Buf file(at, 0xCC);
  append(file, pack.bytes);
  file.resize(file.size() + 50, 0xDD);
  keep = std::make_unique<TempFile>(file);
  const auto source = velmor::bases::io::FileSource::open(keep->path);
  return ContentPack::create(Reader(source, velmor::bases::io::Range{at, at + pack.bytes.size()}));
}

TEST(ContentPack, ReadsBackEveryCompressionFromAFileRegion) {
  const BuiltPack built = build_content_pack({
      {CompressionType::None, {text(10, 1), {}, text(300, 2)}},
      {CompressionType::Zstd, {text(100'000, 3), text(5, 4), {}}},
      {CompressionType::Lz4, {text(70'000, 5)}},
      {CompressionType::Lzma, {text(1, 6), text(9000, 7)}},
  });
  std::unique_ptr<TempFile> file;
  const auto pack = open_in_file(built, file);
  ASSERT_EQ(pack->header().content_count, built.contents.size());
  for (std::uint32_t i = 0; i < built.contents.size(); ++i) {
    EXPECT_EQ(bytes_of(pack->get_content(ContentIdx(i))), built.contents[i]) << "content " << i;
  }
  // Two blobs of one compressed cluster share its decoder.
  EXPECT_EQ(pack->get_content(ContentIdx(3)).source(), pack->get_content(ContentIdx(4)).source());
  EXPECT_EQ(pack->get_content(ContentIdx(5)).size(), 0u);
  EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::Arg>(
      error_of([&] { pack->get_content(ContentIdx(static_cast<std::uint32_t>(built.contents.size()))); }).kind()));
}

TEST(ContentPack, RefusesOtherKindsAndBadClusterIndexes) {
  const auto other = build_content_pack({}, std::nullopt, velmor::common::PackKind::Directory);
  EXPECT_EQ(error_of([&] { ContentPack::create(memory_reader(other.bytes)); }).display(),
            "Velmor format error Pack Magic is not ContentPack");

  // 0x3005 is blob 5 of cluster 3; 0x1000 names cluster 1 of a pack of one cluster.
  const auto built = build_content_pack({{CompressionType::None, {text(4, 1)}}}, std::vector<std::uint32_t>{0, 0x1000});
  const auto pack = ContentPack::create(memory_reader(built.bytes));
  EXPECT_EQ(bytes_of(pack->get_content(ContentIdx(0))), text(4, 1));
  EXPECT_EQ(error_of([&] { pack->get_content(ContentIdx(1)); }).display(),
            "Velmor format error Cluster index (Cluster Idx : 1) is not valid in regard of cluster count (Cluster "
            "Count : 1)");

  // A content table that claims more entries than the pack holds is refused when opened.
  Buf huge = built.bytes;
  huge[64 + offset_of(&velmor::common::ContentPackHeader::content_count) + 3] = 0x40;
  EXPECT_THROW(ContentPack::create(memory_reader(huge)), Error);
}

// Damaged cluster values, each behind a valid CRC. The pack lies in a file, so offsets count from
// the tail's first byte.
TEST(ContentPack, DamagedClusterTails) {
  using CT = CompressionType;
  struct Case {
    const char* name;
    TestCluster cluster;
    std::uint32_t info;
    std::string display;
  };
  const Buf ten = text(10, 1);
  const Case cases[] = {
      {"compression 4",
       {CT::None, {ten}, cluster_tail(static_cast<CT>(4), 10, 10, {}, 1, 1), {}},
       0,
       "Velmor format error Invalid compression type (4) at offset Offset : 1"},
      {"offset size 9",
       {CT::None, {ten}, cluster_tail(CT::None, 10, 10, {}, 9, 1), {}},
       0,
       "Unknown error : Not a valid size of ByteSize"},
      {"stored differs",
       {CT::None, {ten}, cluster_tail(CT::None, 10, 12, {}, 1, 1), {}},
       0,
       "Velmor format error Stored size (Size : 10) must be equal to data size (Size : 12) if no comprresion. at "
       "offset Offset : 6"},
      {"decreasing ends",
       {CT::None, {ten}, cluster_tail(CT::None, 10, 10, {6, 4}, 1, 3), {}},
       0,
       "Velmor format error Blob end offset (4) is not between the previous one (6) and the data size (Size : 10) at "
       "offset Offset : 8"},
      {"end past data",
       {CT::None, {ten}, cluster_tail(CT::None, 10, 10, {11}, 1, 2), {}},
       0,
       "Velmor format error Blob end offset (11) is not between the previous one (0) and the data size (Size : 10) "
       "at offset Offset : 7"},
      {"more blobs than the tail holds",
       {CT::None, {ten}, cluster_tail(CT::None, 10, 10, {1}, 1, 4000), {}},
       0,
       "Unknown error : Out of slice. 3999(6) > 7"},
      {"stored size before the pack",
       {CT::Zstd, {ten}, cluster_tail(CT::Zstd, 1000, 10, {}, 2, 1), Buf(10)},
       0,
       "Velmor format error Stored size (Size : 1000) of the cluster runs before the pack at offset Offset : 138"},
      {"blob index past the count",
       {CT::None, {ten}, std::nullopt, {}},
       1,
       "Velmor format error Blob index (1) is not valid in regard of blob count (1)"},
  };
  for (const Case& c : cases) {
    const auto built = build_content_pack({c.cluster}, std::vector<std::uint32_t>{c.info});
    std::unique_ptr<TempFile> file;
    const auto pack = open_in_file(built, file);
    EXPECT_EQ(error_of([&] { pack->get_content(ContentIdx(0)); }).display(), c.display) << c.name;
  }
}

// A zstd cluster that claims a terabyte: its buffer is only reserved, and the short stream ends
// the reads with an error.
TEST(ContentPack, AbsurdClusterSizeFailsCleanly) {
  const Buf data = text(100, 3);
  const Buf packed = compress(CompressionType::Zstd, data);
  const std::uint64_t claimed = std::uint64_t{1} << 40;
  TestCluster cluster{
      CompressionType::Zstd, {data}, cluster_tail(CompressionType::Zstd, packed.size(), claimed, {}, 8, 1), packed};
  const auto built = build_content_pack({cluster});
  const auto pack = ContentPack::create(memory_reader(built.bytes));
  const Error e = error_of([&] {
    const auto region = pack->get_content(ContentIdx(0));
    region.read_slice(0, 10);
  });
  EXPECT_TRUE(e.display().find("Damaged compressed cluster") != std::string::npos ||
              std::holds_alternative<velmor::bases::types::error::IoError>(e.kind()))
      << e.display();
}

// After 40 other clusters the first one is read again with a new decoder, unless a region taken
// from it is still held: then it stays.
TEST(ContentPack, CacheOfFortyClusters) {
  std::vector<TestCluster> clusters;
  for (int k = 0; k < 42; ++k) {
    clusters.emplace_back(CompressionType::Lz4, std::vector<Buf>{text(3000, static_cast<std::uint8_t>(k + 1))});
  }
  const auto built = build_content_pack(clusters);
  const auto pack = ContentPack::create(memory_reader(built.bytes));
  std::optional<ByteRegion> first = pack->get_content(ContentIdx(0));
  const std::weak_ptr<velmor::bases::io::Source> first_source = first->source();
  for (std::uint32_t k = 1; k <= 39; ++k) pack->get_content(ContentIdx(k));
  EXPECT_EQ(pack->get_content(ContentIdx(0)).source(), first->source());
  for (std::uint32_t k = 1; k <= 40; ++k) pack->get_content(ContentIdx(k));
  EXPECT_EQ(pack->get_content(ContentIdx(0)).source(), first->source());
  EXPECT_EQ(bytes_of(*first), built.contents[0]);
  first.reset();
  for (std::uint32_t k = 1; k <= 40; ++k) pack->get_content(ContentIdx(k));
  EXPECT_TRUE(first_source.expired());
  EXPECT_EQ(bytes_of(pack->get_content(ContentIdx(0))), built.contents[0]);
}

TEST(ContentPack, ReadingAheadNeitherFailsNorEvicts) {
  // Cluster 1 has a damaged tail and cluster 2 a damaged stream: reading cluster 0 forward decodes
  // its neighbours ahead, and only their own contents report them.
  const Buf ten = text(10, 1);
  const std::vector<TestCluster> clusters = {
      {CompressionType::Zstd, {text(5000, 1)}},
      {CompressionType::None, {ten}, cluster_tail(static_cast<CompressionType>(4), 10, 10, {}, 1, 1), {}},
      {CompressionType::Zstd, {ten}, {}, Buf(20, 0xAB)},
      {CompressionType::Zstd, {text(3000, 3)}},
  };
  const auto built = build_content_pack(clusters);
  const auto pack = ContentPack::create(memory_reader(built.bytes));
  EXPECT_EQ(bytes_of(pack->get_content(ContentIdx(0))), built.contents[0]);
  EXPECT_THROW(pack->get_content(ContentIdx(1)), velmor::Error);
  EXPECT_THROW(bytes_of(pack->get_content(ContentIdx(2))), velmor::Error);
  EXPECT_EQ(bytes_of(pack->get_content(ContentIdx(3))), built.contents[3]);
}

// Read-ahead starts only once a reader goes on from one cluster to the next, and holds no more
// decoded bytes than its budget: two 24 MiB clusters, not a third.
TEST(ContentPack, ReadAheadAfterAForwardStepWithinItsByteBudget) {
  std::vector<TestCluster> small;
  for (int k = 0; k < 8; ++k) small.emplace_back(CompressionType::Zstd, std::vector<Buf>{text(3000, 1)});
  const auto small_pack = ContentPack::create(memory_reader(build_content_pack(small).bytes));
  small_pack->get_content(ContentIdx(0));
  EXPECT_EQ(small_pack->clusters_ahead(), 0u);
  small_pack->get_content(ContentIdx(1));
  EXPECT_EQ(small_pack->clusters_ahead(), ContentPack::read_ahead_clusters);

  std::vector<TestCluster> big;
  for (int k = 0; k < 5; ++k)
    big.emplace_back(CompressionType::Zstd, std::vector<Buf>{Buf(24 << 20, static_cast<std::uint8_t>(k))});
  const auto built = build_content_pack(big);
  big.clear();
  const auto big_pack = ContentPack::create(memory_reader(built.bytes));
  big_pack->get_content(ContentIdx(0));
  big_pack->get_content(ContentIdx(1));
  EXPECT_EQ(big_pack->clusters_ahead(), 2u);
  EXPECT_EQ(bytes_of(big_pack->get_content(ContentIdx(3))), built.contents[3]);
}

// The cache also keeps no more than its decoded-byte bound, the most recently used first.
TEST(ContentPack, ClusterCacheIsBoundedByDecodedBytes) {
  using velmor::reader::content_pack::ClusterCache;
  using velmor::reader::content_pack::cluster::Cluster;
  const ByteRegion stored(velmor::bases::io::make_buffer_source(Buf(10)), velmor::bases::io::Range{0, 10});
  constexpr std::uint64_t mib60 = std::uint64_t{60} << 20;
  ClusterCache cache;
  for (std::uint32_t k = 0; k < 10; ++k) {
    cache.put(k, std::make_shared<Cluster>(CompressionType::Zstd, 1, std::vector<std::uint64_t>{0, mib60}, stored));
    EXPECT_LE(cache.decoded_bytes(), ClusterCache::max_decoded_bytes);
  }
  EXPECT_EQ(cache.size(), ClusterCache::max_decoded_bytes / mib60);
  EXPECT_TRUE(cache.contains(9));
  EXPECT_FALSE(cache.contains(0));
  // Raw clusters cost no decoded bytes: only the count bounds them.
  for (std::uint32_t k = 10; k < 60; ++k) {
    cache.put(k, std::make_shared<Cluster>(CompressionType::None, 1, std::vector<std::uint64_t>{0, 10}, stored));
  }
  EXPECT_EQ(cache.size(), ClusterCache::max_clusters);
  EXPECT_EQ(cache.decoded_bytes(), 0u);
}

}  // namespace
