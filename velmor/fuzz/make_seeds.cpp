// Writes a few small, valid content packs (one per compression, and one mixed) as seeds for
// fuzz_content_pack: make_seeds <directory>.
#include <cstdio>
#include <fstream>
#include <string>

#include "test_support/content_pack_builder.hpp"

// Builds packs in memory with the tests' pack builder and writes each to its own file in the
// directory given as the sole argument. Any other argument count prints the usage and returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <directory>\n");
    return 2;
  }
  using reader_fixtures::Buf;
  using reader_fixtures::CompressionType;
  const Buf a(40, 'a');
  const Buf b = {'k', 'i', 'v', 0, 1, 2, 3};
  // Besides the compressions, these cover an empty content between two others and a content
  // repeated within one cluster.
  const std::vector<std::vector<reader_fixtures::TestCluster>> packs = {
      {{CompressionType::None, {a, {}, b}}},
      {{CompressionType::Lz4, {a, b}}},
      {{CompressionType::Zstd, {b, a}}},
      {{CompressionType::Lzma, {a}}},
      {{CompressionType::None, {b}}, {CompressionType::Zstd, {a, a}}, {CompressionType::Lz4, {b}}},
  };
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const auto built = reader_fixtures::build_content_pack(packs[i]);
    // Files are named pack0 to pack4. The stream creates files but no directories, so the target
    // must already exist.
    std::ofstream out(std::string(argv[1]) + "/pack" + std::to_string(i), std::ios::binary);
    out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
  }
  return 0;
}
