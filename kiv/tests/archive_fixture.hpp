// Small kiv archives built by hand (no writer needed): the tree
//   a/ (x, "\xE9t\xE9"), hello, lnk -> hello
// with the contents of "hello", "a/x" and "a/\xE9t\xE9" in the clusters given.
#pragma once

#include <filesystem>
#include <vector>

#include "test_support/container_fixtures.hpp"
#include "test_support/read_file.hpp"

namespace archive_fixture {

using container_fixtures::Buf;
using reader_fixtures::TestCluster;
using velmor::common::CompressionType;

inline TestCluster cluster(CompressionType type, std::vector<Buf> blobs) {
  TestCluster c;
  c.type = type;
  c.blobs = std::move(blobs);
  return c;
}

// "hello", "" and "abc" in one zstd cluster.
inline std::vector<TestCluster> default_clusters() {
  return {cluster(CompressionType::Zstd, {container_fixtures::bytes("hello"), {}, container_fixtures::bytes("abc")})};
}

inline void write_archive(const std::filesystem::path& path,
                          const std::vector<TestCluster>& clusters = default_clusters(),
                          std::vector<container_fixtures::KivEntry> entries = container_fixtures::kiv_entries()) {
  using namespace container_fixtures;
  const DirPack pack = kiv_dir_pack(kiv_descriptors(), true, entries);
  const Buf content = reader_fixtures::build_content_pack(clusters).bytes;
  const Buf dir = pack.build();
  const Buf manifest = manifest_pack({listed(dir, 0, PackKind::Directory), listed(content, 1, PackKind::Content)});
  const Buf file = container({content, dir, manifest});
  kiv_test::write_file(path, file);
}

}  // namespace archive_fixture
