// The content pack on disk, cluster closing, the entropy decision and every cluster kind decoded
// by the stock library decoders.
#define ZSTD_STATIC_LINKING_ONLY  // frame header inspection
#include <gtest/gtest.h>
#include <lz4frame.h>
#include <zstd.h>

#include <memory>
#include <set>

#include "content_pack_fixture.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/content_pack/creator.hpp"
#include "velmor/creator/content_pack/entropy.hpp"

namespace {

using namespace content_pack_fixture;
using velmor::bases::types::PackId;
using velmor::bases::write::private_::MemoryOutStream;
using velmor::creator::Compression;
using velmor::creator::ContentHint;
using velmor::creator::content_pack::ContentPackCreator;

// Writes content packs into memory and parses the finished bytes again, so the checks look at the
// stored layout and not at the creator's own view of it. memory_pack builds a creator over a
// MemoryOutStream, add_content feeds it, and finish consumes it and passes the output to
// parse_pack. Tests of cluster closing also read the calls kept by RecordingProgress: before
// finalize to see what adding alone caused, or after it to follow a cluster until it is written.
constexpr std::size_t mib = 1024 * 1024;

ContentPackCreator memory_pack(Compression compression, std::shared_ptr<RecordingProgress> progress = {},
                               std::size_t compressors = 2) {
  return ContentPackCreator::new_from_output_with_progress(std::make_unique<MemoryOutStream>(), PackId(3), 0x0056494B,
                                                           {}, compression, std::move(progress), compressors);
}

// Takes the creator by rvalue because finalize ends its use. The reference form of dynamic_cast
// throws std::bad_cast on another stream type. The returned Pack owns its bytes, so it outlives
// the stream held by done.
Pack finish(ContentPackCreator&& creator) {
  auto done = std::move(creator).finalize();
  return parse_pack(dynamic_cast<MemoryOutStream&>(*done.output).data());
}

// With no content the pack is only its fixed parts, so each position can be added up: a 128-byte
// header, two empty tables of 4 CRC bytes each (128 + 4 = 132, 132 + 4 = 136), then 101 bytes from
// the check record to the end, which gives 237.
TEST(ContentPackCreator, EmptyPackLayout) {
  auto done = memory_pack(Compression::zstd()).finalize();
  const Buf bytes = dynamic_cast<MemoryOutStream&>(*done.output).data();
  const Pack pack = parse_pack(bytes);
  EXPECT_EQ(pack.cluster_ptr_pos, 128u);
  EXPECT_EQ(pack.content_ptr_pos, 132u);
  EXPECT_EQ(pack.check_info_pos, 136u);
  EXPECT_EQ(pack.pack_size, 237u);
  EXPECT_EQ(bytes.size(), 237u);
  EXPECT_EQ(le(bytes, 4, 4), 0x0056494Bu);  // vendor id
  EXPECT_EQ(done.pack_data.pack_size, 237u);
  EXPECT_EQ(done.pack_data.pack_id, PackId(3));
  EXPECT_EQ(done.pack_data.pack_kind, velmor::common::PackKind::Content);
  EXPECT_TRUE(done.pack_data.free_data.empty());
  EXPECT_TRUE(std::equal(done.pack_data.uuid.begin(), done.pack_data.uuid.end(), bytes.begin() + 10));
  EXPECT_TRUE(
      std::equal(done.pack_data.check_info.hash.begin(), done.pack_data.check_info.hash.end(), bytes.begin() + 137));
}

struct KindCase {
  const char* name;
  Compression compression;
};

class EveryCompression : public ::testing::TestWithParam<KindCase> {};

// Mixed contents through every compression: each content decodes back, through the stock decoder.
TEST_P(EveryCompression, ContentsDecodeToTheirBytes) {
  const Compression compression = GetParam().compression;
  std::vector<std::pair<Buf, ContentHint>> contents = {{text_bytes(100000, 1), ContentHint::Detect},
                                                       {random_bytes(5000, 2), ContentHint::Detect},
                                                       {Buf{}, ContentHint::Detect},
                                                       {text_bytes(3, 3), ContentHint::Compressed},
                                                       {random_bytes(300, 4), ContentHint::Compressed},
                                                       {text_bytes(70000, 5), ContentHint::Raw},
                                                       {pattern_bytes(5 * mib), ContentHint::Compressed}};
  auto creator = memory_pack(compression);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto address = creator.add_content(memory(contents[i].first), contents[i].second);
    EXPECT_EQ(address.pack_id, PackId(3));
    EXPECT_EQ(address.content_id.value, i);
  }
  const Pack pack = finish(std::move(creator));
  ASSERT_EQ(pack.content_count, contents.size());
  for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_EQ(pack.content(i), contents[i].first) << i;

  // The enum's number is also the compression byte in the cluster tail: parse_pack takes 0 as
  // plain bytes, 1 as lz4, 2 as lzma and 3 as zstd.
  const auto kind = static_cast<std::uint8_t>(compression.kind);
  std::set<std::uint8_t> seen;
  for (const auto& c : pack.clusters) {
    seen.insert(c.compression);
    if (c.compression == 0) {
      EXPECT_EQ(c.stored, c.data_size);
    }
  }
  // Without compression every hint ends in kind 0, so one value is expected; otherwise raw and
  // compressed clusters must both occur.
  const std::set<std::uint8_t> expected_kinds = kind == 0 ? std::set<std::uint8_t>{0} : std::set<std::uint8_t>{0, kind};
  EXPECT_EQ(seen, expected_kinds);
  // The random content chose the raw cluster, the text the compressed one.
  EXPECT_EQ(pack.clusters[pack.infos[1].first].compression, 0);
  EXPECT_EQ(pack.clusters[pack.infos[0].first].compression, kind);
}

INSTANTIATE_TEST_SUITE_P(ContentPackCreator, EveryCompression,
                         ::testing::Values(KindCase{"none", Compression::none()}, KindCase{"lz4", Compression::lz4(3)},
                                           KindCase{"lzma", Compression::lzma(1)},
                                           KindCase{"zstd", Compression::zstd(5)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoder settings show in each frame's or stream's own header.
TEST(ContentPackCreator, FrameSettingsOfEachKind) {
  const Buf text = text_bytes(50000);
  // Gives the stored, still encoded bytes of cluster 0, by value because the Pack they come from
  // is a temporary.
  const auto first_cluster = [&](Compression c) {
    auto creator = memory_pack(c);
    creator.add_content(memory(text), ContentHint::Compressed);
    return finish(std::move(creator)).clusters.at(0).raw_data;
  };
  {
    const Buf frame = first_cluster(Compression::zstd(5));
    ZSTD_frameHeader header;
    ASSERT_EQ(ZSTD_getFrameHeader(&header, frame.data(), frame.size()), 0u);
    // The frame doesn't state the length of its data; the cluster tail does, in data_size.
    EXPECT_EQ(header.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(header.checksumFlag, 0u);
    // The window of a 50,000-byte cluster: no more than it needs, far below the 2^23 cap.
    EXPECT_EQ(header.windowSize, 1ull << 16);
  }
  {
    const Buf frame = first_cluster(Compression::lz4(3));
    LZ4F_dctx* d = nullptr;
    LZ4F_createDecompressionContext(&d, LZ4F_VERSION);
    LZ4F_frameInfo_t info{};
    std::size_t size = frame.size();
    ASSERT_FALSE(LZ4F_isError(LZ4F_getFrameInfo(d, &info, frame.data(), &size)));
    LZ4F_freeDecompressionContext(d);
    EXPECT_EQ(info.blockSizeID, LZ4F_max4MB);
    EXPECT_EQ(info.blockMode, LZ4F_blockLinked);
    EXPECT_EQ(info.blockChecksumFlag, LZ4F_blockChecksumEnabled);
    EXPECT_EQ(info.contentChecksumFlag, LZ4F_noContentChecksum);
    EXPECT_EQ(info.contentSize, 0u);
  }
  {
    // An lzma-alone header is one properties byte, four bytes of dictionary size and eight of data
    // size, hence the offsets 1 and 5. A dictionary of 2^15 = 32,768 would be too small for 50,000
    // bytes; 2^16 = 65,536 is the next power.
    const Buf stream = first_cluster(Compression::lzma(1));
    // The preset's 1 MiB dictionary, cut to what 50,000 bytes need.
    EXPECT_EQ(le(stream, 1, 4), 65536u);
    EXPECT_EQ(le(stream, 5, 8), UINT64_MAX);  // size unknown: the stream ends with its end marker
  }
}

// One width serves every size field of a tail, so the largest value sets it. The data size 250
// fits in one byte, but zstd can't shrink random bytes and puts its frame around them, which takes
// the stored size past 255. A size of 0 still has a width of 1.
TEST(ContentPackCreator, TailWidths) {
  auto creator = memory_pack(Compression::zstd(3));
  creator.add_content(memory(random_bytes(250)), ContentHint::Compressed);  // cluster 0
  creator.add_content(memory(Buf{}), ContentHint::Raw);                     // cluster 1
  auto pack = finish(std::move(creator));
  ASSERT_EQ(pack.clusters.size(), 2u);
  // This reference and the one to cluster 1 point into pack.clusters, so they must not be used
  // once pack is assigned again below.
  const Cluster& incompressible = pack.clusters[0];
  EXPECT_EQ(incompressible.data_size, 250u);
  EXPECT_GT(incompressible.stored, 255u);  // bigger than its data, and needs the second byte
  EXPECT_EQ(incompressible.width, 2u);
  const Cluster& empty = pack.clusters[1];
  EXPECT_EQ(empty.stored, 0u);
  EXPECT_EQ(empty.width, 1u);

  // One empty blob compressed is still a whole frame.
  auto other = memory_pack(Compression::zstd(3));
  other.add_content(memory(Buf{}), ContentHint::Compressed);
  pack = finish(std::move(other));
  EXPECT_EQ(pack.clusters.at(0).data_size, 0u);
  EXPECT_GT(pack.clusters.at(0).stored, 0u);
  EXPECT_EQ(pack.clusters.at(0).width, 1u);
}

// A cluster holds at most 4,095 blobs, so content 4,095 becomes blob 0 of cluster 1. One-byte
// contents stay far from the size limits, so only the count can close the cluster.
TEST(ContentPackCreator, BlobCountClosesClusters) {
  for (const Compression compression : {Compression::zstd(1), Compression::none()}) {
    auto progress = std::make_shared<RecordingProgress>();
    auto creator = memory_pack(compression, progress);
    for (int i = 0; i < 4096; ++i) creator.add_content(memory(Buf{std::uint8_t(i)}), ContentHint::Compressed);
    // The 4,096th content opened the second cluster, after the first was full.
    std::vector<std::uint64_t> opened;
    std::size_t added_before_second = 0;
    // The calls are read before finish, so both openings must come from add_content. A content's
    // 'a' call precedes the 'n' call of the cluster it opens, which is why 4,096 additions and not
    // 4,095 are counted.
    for (const auto& call : progress->calls()) {
      if (call.what == 'n') opened.push_back(call.value);
      if (call.what == 'a' && opened.size() < 2) ++added_before_second;
    }
    EXPECT_EQ(opened, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(added_before_second, 4096u);
    const Pack pack = finish(std::move(creator));
    ASSERT_EQ(pack.clusters.size(), 2u);
    EXPECT_EQ(pack.clusters[0].ends.size(), 4095u);
    EXPECT_EQ(pack.infos[4094], std::make_pair(0u, 4094u));
    EXPECT_EQ(pack.infos[4095], std::make_pair(1u, 0u));
    EXPECT_EQ(pack.clusters[0].compression, static_cast<std::uint8_t>(compression.kind));
    EXPECT_EQ(pack.content(4095), Buf{std::uint8_t(4095 % 256)});
  }
}

// A cluster closes before a content that would take it past the limit, and a content is not split.
// The 10 MiB content doesn't fit behind the single byte in cluster 1, so it gets cluster 2; that
// cluster is then past the limit, and the last byte opens cluster 3.
TEST(ContentPackCreator, CompressedClustersCloseAtFourMiB) {
  auto creator = memory_pack(Compression::zstd(1));
  creator.add_content(memory(pattern_bytes(3 * mib)), ContentHint::Compressed);
  creator.add_content(memory(text_bytes(1 * mib)), ContentHint::Compressed);  // exactly 4 MiB: fits
  creator.add_content(memory(Buf{1}), ContentHint::Compressed);               // one byte more: next cluster
  creator.add_content(memory(pattern_bytes(10 * mib)), ContentHint::Compressed);
  creator.add_content(memory(Buf{2}), ContentHint::Compressed);
  const Pack pack = finish(std::move(creator));
  const std::vector<std::pair<std::uint32_t, unsigned>> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(pack.infos, expected);
  EXPECT_EQ(pack.clusters[0].data_size, 4 * mib);
  EXPECT_EQ(pack.clusters[2].data_size, 10 * mib);
  EXPECT_EQ(pack.content(3), pattern_bytes(10 * mib));
}

// The 32 + 32 MiB fill cluster 0, one byte opens cluster 1, and 70 MiB don't fit behind it and
// open cluster 2. Each content is counted before its cluster opens, hence openings after 1, 3 and
// 4 contents.
TEST(ContentPackCreator, RawClustersCloseAtSixtyFourMiB) {
  auto progress = std::make_shared<RecordingProgress>();
  auto creator = memory_pack(Compression::none(), progress);
  creator.add_content(std::make_unique<PatternSource>(32 * mib), ContentHint::Raw);
  creator.add_content(std::make_unique<PatternSource>(32 * mib), ContentHint::Raw);  // 64 MiB: fits
  creator.add_content(std::make_unique<PatternSource>(1), ContentHint::Raw);         // past it
  creator.add_content(std::make_unique<PatternSource>(70 * mib), ContentHint::Raw);  // past it, alone
  std::vector<std::uint64_t> opened_at;  // contents added before each new cluster
  std::uint64_t added = 0;
  for (const auto& call : progress->calls()) {
    if (call.what == 'a') ++added;
    if (call.what == 'n') opened_at.push_back(added);
  }
  EXPECT_EQ(opened_at, (std::vector<std::uint64_t>{1, 3, 4}));
  const auto done = std::move(creator).finalize();
  // Tails with their CRC: 4-byte widths for 2 and 1 blobs, a 1-byte width for the 1-byte cluster.
  const std::uint64_t tails = (4 + 4 * 3 + 4) + (4 + 1 * 2 + 4) + (4 + 4 * 2 + 4);
  // The tails are 20 + 10 + 16 = 46 bytes and the two tables 28 and 20, so the pack is 128 + 46 +
  // 28 + 20 + 101 = 323 bytes larger than its data.
  EXPECT_EQ(done.pack_data.pack_size, 128 + (134 * mib + 1) + tails + (8 * 3 + 4) + (4 * 4 + 4) + 101);
}

TEST(ContentPackCreator, EntropyDecidesAtSixBits) {
  // Cycles through the given number of byte values. 64 values occur 64 times each in 4,096 bytes,
  // so the entropy is log2(64) = 6 bits, which still selects compression; 65 values give about
  // 6.02 bits and select raw.
  const auto spread = [](int values) {
    Buf b(4096);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % values);
    return b;
  };
  using velmor::creator::content_pack::entropy;
  EXPECT_EQ(entropy(Buf(4096, 'x')), 0.0f);
  EXPECT_EQ(entropy(Buf{}), 0.0f);
  EXPECT_FLOAT_EQ(entropy(spread(256)), 8.0f);

  struct Case {
    Buf bytes;
    bool compressed;
  };
  Buf constant_then_random = Buf(4096, 'a');
  const Buf noise = random_bytes(100000);
  constant_then_random.insert(constant_then_random.end(), noise.begin(), noise.end());
  const std::vector<Case> cases = {{Buf(10, 'x'), true},        {Buf{}, true},        {spread(64), true},
                                   {spread(65), false},         {spread(256), false}, {random_bytes(4096), false},
                                   {constant_then_random, true}};  // only the first 4,096 bytes count
  auto creator = memory_pack(Compression::lz4(1));
  for (const auto& c : cases) creator.add_content(memory(c.bytes), ContentHint::Detect);
  const Pack pack = finish(std::move(creator));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(pack.clusters[pack.infos[i].first].compression != 0, cases[i].compressed) << i;
    EXPECT_EQ(pack.content(i), cases[i].bytes) << i;  // read again from its start after the test
  }
}

// Cluster 0 has 2 MiB, under the 4 MiB limit, so both clusters are still open when finalize is
// called. The pointer table lists cluster 0 first although cluster 1 lies first in the pack, so a
// reader can't take index order for file order.
TEST(ContentPackCreator, ClustersLieInWriteOrderPointersInIndexOrder) {
  auto progress = std::make_shared<RecordingProgress>();
  auto creator = memory_pack(Compression::zstd(3), progress);
  creator.add_content(memory(text_bytes(2 * mib)), ContentHint::Compressed);  // cluster 0
  creator.add_content(memory(random_bytes(1000)), ContentHint::Raw);          // cluster 1
  const Pack pack = finish(std::move(creator));
  ASSERT_EQ(pack.clusters.size(), 2u);
  // At the end the raw cluster goes straight to the writer, before the compressed one is done.
  EXPECT_EQ(pack.clusters[1].data_start, 128u);
  EXPECT_GT(pack.clusters[0].data_start, pack.clusters[1].tail_offset);
  // The pointer table starts right after the last cluster's tail CRC.
  EXPECT_EQ(pack.cluster_ptr_pos, pack.clusters[0].tail_offset + 4 + 2 * pack.clusters[0].width + 4);

  // Per cluster: opened, handled, written; compressed clusters handled by a compressor.
  for (std::uint64_t idx : {0u, 1u}) {
    std::string order;
    for (const auto& call : progress->calls()) {
      // An 'a' call carries a content size in value and not a cluster index, so it is excluded
      // before the comparison.
      if (call.what != 'a' && call.value == idx) {
        order += call.what;
        if (call.what == 'h') {
          EXPECT_EQ(call.flag, idx == 0);
        }
      }
    }
    EXPECT_EQ(order, "nhw") << idx;
  }
}

// With Detect, the source is read for its entropy before an id or a cluster is given out. The
// throw therefore leaves no gap: the next content gets id 0, in the pack's only cluster.
TEST(ContentPackCreator, FailingEntropyReadChangesNothing) {
  auto progress = std::make_shared<RecordingProgress>();
  auto creator = memory_pack(Compression::zstd(3), progress);
  PatternSource failing(100);
  failing.failing();
  EXPECT_THROW(creator.add_content(std::make_unique<PatternSource>(failing), ContentHint::Detect), velmor::Error);
  EXPECT_EQ(creator.add_content(memory(Buf{1, 2}), ContentHint::Detect).content_id.value, 0u);
  const Pack pack = finish(std::move(creator));
  EXPECT_EQ(pack.content_count, 1u);
  EXPECT_EQ(pack.cluster_count, 1u);
}

// The checks are called directly, as a pack would need over a million clusters or four billion
// contents to reach them. A content entry has 32 bits, 12 of them for the blob, which leaves 20
// for the cluster: 2^20 - 1 = 1,048,575 is the largest index.
TEST(ContentPackCreator, CountLimits) {
  using velmor::creator::content_pack::check_cluster_count;
  using velmor::creator::content_pack::check_content_count;
  EXPECT_NO_THROW(check_cluster_count(1048575));
  EXPECT_THROW(check_cluster_count(1048576), velmor::Error);
  EXPECT_NO_THROW(check_content_count(4294967294u));
  EXPECT_THROW(check_content_count(4294967295u), velmor::Error);
}

}  // namespace
