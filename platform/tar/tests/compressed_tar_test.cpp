// The input stack together: a compressed tar read member by member, then checked to its end.
#include <gtest/gtest.h>

#include "platform/stream/decompressed_stream.hpp"
#include "platform/tar/reader.hpp"
#include "test_support/input_files.hpp"
#include "test_support/temp_dir.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using platform_test::Bytes;

// Names sub before t on the tar command line, which fixes the member order the test expects. The
// random bytes barely compress, so the compressed file stays large too.
Bytes make_tar(const kiv_test::TempDir& dir, const std::string& compress) {
  platform_test::shell("cd " + dir.path.string() +
                       " && mkdir -p in/sub && head -c 300000 /dev/urandom > in/sub/r && echo hi > in/t"
                       " && tar -C in -cf - sub t | " +
                       compress + " > a.tar.x");
  return platform_test::read_file(dir / "a.tar.x");
}

// Stops where the tar ends, which need not be the end of the compressed stream; the caller still
// has to call finish() for that.
std::vector<std::string> members(platform::stream::DecompressedStream& stream) {
  platform::tar::TarReader reader(stream);
  std::vector<std::string> paths;
  while (const auto* m = reader.next()) {
    paths.push_back(m->path + ":" + std::to_string(reader.read_all_data().size()));
  }
  return paths;
}

// Runs an intact and a damaged copy through each compressor. The directory has no data, and "hi"
// with its newline makes 3 bytes.
TEST(CompressedTar, MembersThenTheStreamsCheck) {
  for (const char* compress : {"gzip", "bzip2", "xz", "zstd -q"}) {
    SCOPED_TRACE(compress);
    kiv_test::TempDir dir;
    Bytes tar = make_tar(dir, compress);
    {
      auto stream = platform::stream::DecompressedStream::open(std::make_unique<platform_test::BytesReader>(tar));
      EXPECT_EQ(members(*stream), (std::vector<std::string>{"sub/:0", "sub/r:300000", "t:3"}));
      stream->finish();
    }
    // A damaged check in the last bytes lies after the tar's end: only finish() can see it.
    tar[tar.size() - (std::string(compress) == "gzip" ? 8 : 6)] ^= 0x01;
    auto stream = platform::stream::DecompressedStream::open(std::make_unique<platform_test::BytesReader>(tar));
    try {
      // Either call may throw; the test asks only that one of them does.
      members(*stream);
      stream->finish();
      ADD_FAILURE() << "no error";
    } catch (const velmor::Error& e) {
      // rfind from position 0 is 0 only when the message starts with this text.
      EXPECT_EQ(std::string(e.what()).rfind("IO Error ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
