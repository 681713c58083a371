// Entries decoded ahead come back in order, each with its own data or its own error, and the
// threads stop when the conversion ends early.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "decode_ahead.hpp"
#include "velmor/bases/types/error.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/zip_fixture.hpp"

namespace {

using namespace zip_fixture;

struct Fixture {
  kiv_test::TempDir dir;
  std::unique_ptr<platform::zip::ZipArchive> archive;
  std::vector<std::string> contents;

  // count deflated entries of distinct contents, every fifth stored; `damaged`: an entry whose CRC lies.
  Fixture(std::size_t count, std::size_t damaged) {
    std::vector<FakeEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
      std::string text;
      while (text.size() < 20000 + i * 997)
        text += "entry " + std::to_string(i) + " line " + std::to_string(text.size()) + "\n";
      contents.push_back(text);
      if (i % 5 == 4) {
        entries.push_back(FakeEntry::stored("s" + std::to_string(i), text));
      } else {
        entries.push_back(FakeEntry::with("d" + std::to_string(i), bytes(text), 8, raw_deflate(bytes(text))));
      }
      if (i == damaged) entries.back().crc32 ^= 1;
    }
    const Bytes zip = make_zip(entries);
    const auto path = dir.write("a.zip", zip);
    EXPECT_EQ(std::filesystem::file_size(path), zip.size());
    archive = std::make_unique<platform::zip::ZipArchive>(velmor::bases::io::File::open_read(path));
  }

  std::vector<bool> compressed() const {
    std::vector<bool> out;
    for (std::size_t i = 0; i < archive->len(); ++i) out.push_back(!archive->entry(i).is_stored());
    return out;
  }
};

TEST(Zip2kivDecodeAhead, InOrderWithEachEntrysError) {
  const Fixture f(200, 101);
  zip2kiv::DecodeAhead ahead(*f.archive, f.compressed(), f.dir.path);
  for (std::size_t i = 0; i < 101; ++i) {
    if (!ahead.wanted(i)) continue;
    const auto data = ahead.take(i)->read_to_end();
    EXPECT_EQ(std::string(data.begin(), data.end()), f.contents[i]) << i;
  }
  EXPECT_THROW(ahead.take(101), velmor::Error);
  // Ending here stops the threads, whatever they were doing.
}

// An entry of 4 MiB or more waits for its cluster in a nameless file, not in memory.
TEST(Zip2kivDecodeAhead, LargeEntriesWaitInAFile) {
  std::string big;
  while (big.size() < (5u << 20)) big += "large entry line " + std::to_string(big.size()) + "\n";
  const Bytes zip = make_zip({FakeEntry::with("big", bytes(big), 8, raw_deflate(bytes(big))),
                              FakeEntry::with("small", bytes("tiny"), 8, raw_deflate(bytes("tiny")))});
  const kiv_test::TempDir dir;
  const std::filesystem::path path = dir.write("a.zip", zip);
  {
    const platform::zip::ZipArchive archive(velmor::bases::io::File::open_read(path));
    zip2kiv::DecodeAhead ahead(archive, {true, true}, dir.path);
    const auto large = ahead.take(0);
    EXPECT_EQ(dynamic_cast<velmor::creator::MemoryInputReader*>(large.get()), nullptr);
    EXPECT_EQ(large->size(), big.size());
    const auto data = large->read_to_end();
    EXPECT_TRUE(std::string(data.begin(), data.end()) == big);
    EXPECT_NE(dynamic_cast<velmor::creator::MemoryInputReader*>(ahead.take(1).get()), nullptr);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.zip"});  // the zip alone: the file has no name
  }
}

TEST(Zip2kivDecodeAhead, NothingWanted) {
  const Fixture f(3, 99);
  zip2kiv::DecodeAhead ahead(*f.archive, std::vector<bool>(3, false), f.dir.path);
  EXPECT_FALSE(ahead.wanted(0));
}

}  // namespace
