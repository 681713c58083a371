// Decodes a (possibly compressed) input to standard output, or only counts it: for measuring the
// decoding streams against the compressors' own tools.
//   platform_stream_cat [--inline] [--count] [--work N] [FILE]
// --work N runs N CRC-32 passes over every chunk, a stand-in for a consumer that compresses.
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stream/decompressed_stream.hpp"
#include "platform/stream/file_reader.hpp"

int main(int argc, char** argv) {
  platform::stream::DecompressOptions options;
  bool count = false;
  int work = 0;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--inline") {
      options.background = false;
    } else if (arg == "--count") {
      count = true;
    } else if (arg == "--work" && i + 1 < argc) {
      work = std::stoi(argv[++i]);
    } else {
      path = arg;
    }
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    auto raw = path.empty() || path == "-" ? platform::stream::FileReader::standard_input()
                                           : platform::stream::FileReader::open(path);
    auto stream = platform::stream::DecompressedStream::open(std::move(raw), options);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t total = 0;
    uLong crc = 0;
    for (std::size_t n; (n = stream->read(buffer)) != 0;) {
      total += n;
      for (int pass = 0; pass < work; ++pass) crc ^= crc32(pass, buffer.data(), static_cast<uInt>(n));
      if (!count && ::write(STDOUT_FILENO, buffer.data(), n) != static_cast<ssize_t>(n)) return 1;
    }
    stream->finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (work > 0) std::fprintf(stderr, "work result %lx\n", crc);
    std::fprintf(stderr, "%s: %llu bytes in %.3f s (%.1f MiB/s)\n",
                 std::string(platform::stream::compression_name(stream->compression())).c_str(),
                 static_cast<unsigned long long>(total), seconds, static_cast<double>(total) / seconds / (1 << 20));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
