// Deduplication by BLAKE3: the earlier address comes back, the saved size is reported once.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "content_pack_fixture.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/content_pack/cached_content_adder.hpp"
#include "velmor/creator/content_pack/creator.hpp"

namespace {

using namespace content_pack_fixture;
using velmor::bases::types::ContentAddress;
using velmor::bases::types::ContentIdx;
using velmor::bases::types::PackId;
using velmor::creator::ContentHint;
using velmor::creator::InputReader;
using velmor::creator::MemoryInputReader;
using velmor::creator::content_pack::CachedContentAdder;

// Puts CachedContentAdder in front of an adder that only records, and once in front of a real
// pack, to see which contents get through and in what form. A new content travels from the cache
// to the inner adder and its address comes back; a repeated one stops at the cache, which returns
// the earlier address and reports the size to CacheProgress. The size of a content decides whether
// it is passed on as a copy or as the source itself, so the tests work on both sides of 4 MiB.
constexpr std::uint64_t four_mib = 4 * 1024 * 1024;

// Stores nothing; remembers what reached it.
struct RecordingAdder {
  struct Seen {
    bool in_memory;
    std::uint64_t position;
    ContentHint hint;
    Buf bytes;
  };
  std::vector<Seen> seen;
  ContentAddress add_content(std::unique_ptr<InputReader> content, ContentHint hint) {
    const bool in_memory = dynamic_cast<MemoryInputReader*>(content.get()) != nullptr;
    // The position is taken before read_to_end moves it, so it shows where the cache left the
    // source.
    const std::uint64_t position = content->tell();
    seen.push_back({in_memory, position, hint, content->read_to_end()});
    // The content id is the index in seen, so an address tells which stored content it belongs to.
    return ContentAddress{PackId(1), ContentIdx(static_cast<std::uint32_t>(seen.size() - 1))};
  }
};

struct CountingCache final : velmor::creator::content_pack::CacheProgress {
  std::vector<std::uint64_t> sizes;
  void cached_data(std::uint64_t size) override { sizes.push_back(size); }
};

// Five contents hold three different byte strings. The second has the same size as the first but
// another seed, so size alone must not match. The repeated text comes with another hint and the
// second empty content from another reader class, and both still match.
TEST(CachedContentAdder, SameBytesAreStoredOnce) {
  auto cache = std::make_shared<CountingCache>();
  CachedContentAdder<RecordingAdder> adder(RecordingAdder{}, cache);
  const Buf text = text_bytes(1234);
  const auto first = adder.add_content(memory(text), ContentHint::Compressed);
  const auto other = adder.add_content(memory(text_bytes(1234, 9)), ContentHint::Detect);
  const auto again = adder.add_content(memory(text), ContentHint::Raw);
  const auto empty = adder.add_content(memory({}), ContentHint::Detect);
  const auto empty_again = adder.add_content(std::make_unique<PatternSource>(0), ContentHint::Detect);
  EXPECT_EQ(again, first);
  EXPECT_NE(other, first);
  EXPECT_EQ(empty_again, empty);
  ASSERT_EQ(adder.inner().seen.size(), 3u);
  EXPECT_EQ(adder.inner().seen[0].hint, ContentHint::Compressed);  // the first one decides
  EXPECT_EQ(cache->sizes, (std::vector<std::uint64_t>{1234, 0}));
}

// Below 4 MiB the content reaches the pack as an in-memory copy; from 4 MiB on, the source itself, rewound.
TEST(CachedContentAdder, FourMiBSwitchesToStreaming) {
  CachedContentAdder<RecordingAdder> adder(RecordingAdder{}, nullptr);
  adder.add_content(std::make_unique<PatternSource>(four_mib - 1), ContentHint::Detect);
  adder.add_content(std::make_unique<PatternSource>(four_mib), ContentHint::Detect);
  // Hashing a streamed content reads it to its end, so the second copy is found by its hash alone:
  // it gets id 1 and nothing more reaches the inner adder.
  const auto hit = adder.add_content(std::make_unique<PatternSource>(four_mib), ContentHint::Detect);
  const auto& seen = adder.inner().seen;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].in_memory);
  EXPECT_FALSE(seen[1].in_memory);
  EXPECT_EQ(seen[1].position, 0u);
  EXPECT_EQ(seen[0].bytes, pattern_bytes(four_mib - 1));
  EXPECT_EQ(seen[1].bytes, pattern_bytes(four_mib));
  EXPECT_EQ(hit.content_id.value, 1u);
}

// Covers sources that yield too little, too much or without end, or that throw, on both sides of
// the 4 MiB switch. The endless ones need the adder to stop as soon as the declared size is
// passed, or the call would not return.
TEST(CachedContentAdder, BadSourcesLeaveTheCacheUnchanged) {
  CachedContentAdder<RecordingAdder> adder(RecordingAdder{}, nullptr);
  struct Case {
    std::uint64_t declared, yields;
    bool failing;
    std::string message;
  };
  const std::string four = std::to_string(four_mib);
  for (const Case& c :
       {Case{100, 99, false, "A content source yielded 99 bytes, but its declared size is 100"},
        Case{100, 101, false, "A content source yielded more than 100 bytes, but its declared size is 100"},
        Case{100, UINT64_MAX, false, "A content source yielded more than 100 bytes, but its declared size is 100"},
        Case{four_mib, four_mib - 1, false,
             "A content source yielded " + std::to_string(four_mib - 1) + " bytes, but its declared size is " + four},
        Case{four_mib, UINT64_MAX, false,
             "A content source yielded more than " + four + " bytes, but its declared size is " + four},
        Case{100, 100, true, "injected read failure"}}) {
    auto source = std::make_unique<PatternSource>(c.declared, c.yields);
    if (c.failing) source->failing();
    try {
      adder.add_content(std::move(source), ContentHint::Detect);
      // Reached only if nothing was thrown; it records the failure and lets the loop go on with
      // the next case.
      ADD_FAILURE() << c.message;
    } catch (const velmor::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(adder.inner().seen.empty());
  EXPECT_EQ(adder.cached_count(), 0u);
  // A correct source of the size that failed before must be stored as new, which shows that the
  // failures left no entry behind.
  adder.add_content(std::make_unique<PatternSource>(100), ContentHint::Detect);
  EXPECT_EQ(adder.inner().seen.size(), 1u);
}

// Wrapping a real content pack: one blob for two identical contents.
TEST(CachedContentAdder, OverAContentPack) {
  auto creator = velmor::creator::content_pack::ContentPackCreator::new_from_output_with_progress(
      std::make_unique<velmor::bases::write::private_::MemoryOutStream>(), PackId(1), 0, {},
      velmor::creator::Compression::zstd(3), nullptr, 1);
  // The reference type argument makes the adder use this creator instead of owning one, so the
  // test can finalize the creator itself. Nothing may be added through the adder after that.
  CachedContentAdder<velmor::creator::content_pack::ContentPackCreator&> adder(creator, nullptr);
  velmor::creator::content_pack::ContentAdder& as_interface = adder;
  const Buf text = text_bytes(5000);
  const auto a = as_interface.add_content(memory(text), ContentHint::Detect);
  const auto b = as_interface.add_content(memory(random_bytes(64)), ContentHint::Detect);
  const auto c = as_interface.add_content(memory(text), ContentHint::Detect);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b.content_id.value, 1u);
  auto done = std::move(creator).finalize();
  const Pack pack = parse_pack(dynamic_cast<velmor::bases::write::private_::MemoryOutStream&>(*done.output).data());
  EXPECT_EQ(pack.content_count, 2u);
  EXPECT_EQ(pack.content(0), text);
}

}  // namespace
