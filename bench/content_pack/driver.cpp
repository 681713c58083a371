// Feeds the regular members of a tar file through a deduplicating content pack in a container
// file, as the converters do, and reports the creating thread's hashing throughput.
//
//   content_pack_bench <input.tar> <output> [--level N] [--compression zstd|lz4|lzma|none]
//   content_pack_bench <input.tar> --hash-only     deduplication alone, nothing written
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "velmor/bases/io/file.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/creator/atomic_out_file.hpp"
#include "velmor/creator/container_pack.hpp"
#include "velmor/creator/content_pack/cached_content_adder.hpp"
#include "velmor/creator/content_pack/creator.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velmor::creator::ContentHint;
using velmor::creator::InputReader;
using velmor::creator::content_pack::ContentPackCreator;

// Tar lays everything out in units of this size: a header fills one, and member data is padded up
// to a whole number of them.
constexpr std::size_t block = 512;

// Time spent in the content pack itself, so the rest of the adder's time is deduplication.
// Without a pack, it stores nothing: the adder then measures hashing alone.
struct TimedPack {
  ContentPackCreator* pack;
  Clock::duration spent{};
  std::uint32_t count = 0;
  velmor::bases::types::ContentAddress add_content(std::unique_ptr<InputReader> content, ContentHint hint) {
    // The counter gives each stored content an address of its own, as a real pack would, while the
    // reader is dropped without being read here.
    if (!pack) return {velmor::bases::types::PackId(1), velmor::bases::types::ContentIdx(count++)};
    const auto start = Clock::now();
    const auto address = pack->add_content(std::move(content), hint);
    spent += Clock::now() - start;
    return address;
  }
};

// Octal digits end at the first other byte, so "0000644" followed by a NUL gives 6*64 + 4*8 + 4 =
// 420. A set top bit in the first byte marks the binary form, whose remaining bits and bytes are
// taken big-endian.
std::uint64_t tar_number(const std::uint8_t* field, std::size_t width) {
  if (field[0] & 0x80) {  // base-256
    std::uint64_t v = field[0] & 0x7F;
    for (std::size_t i = 1; i < width; ++i) v = (v << 8) | field[i];
    return v;
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width && field[i] >= '0' && field[i] <= '7'; ++i) v = v * 8 + (field[i] - '0');
  return v;
}

// Reads exactly n bytes; false at a truncated end.
bool read_exact(velmor::bases::io::File& in, std::uint8_t* out, std::size_t n) {
  // A read may return fewer bytes than asked, so the loop goes on until n is used up. With n = 0
  // it succeeds without touching the file, which empty members rely on.
  while (n) {
    const std::size_t got = in.read(std::span(out, n));
    if (got == 0) return false;
    out += got;
    n -= got;
  }
  return true;
}

velmor::creator::Compression parse_compression(const std::string& kind, int level) {
  if (kind == "zstd") return velmor::creator::Compression::zstd(level);
  if (kind == "lz4") return velmor::creator::Compression::lz4(level);
  if (kind == "lzma") return velmor::creator::Compression::lzma(level);
  // Any other word, "none" included, ends up here, so a mistyped kind writes an uncompressed pack
  // instead of failing.
  return velmor::creator::Compression::none();
}

// Calls `each` with the bytes of every regular member, until the end or a cut.
template <class Each>
std::uint64_t for_each_member(velmor::bases::io::File& in, Each&& each) {
  std::uint64_t members = 0;
  std::uint8_t header[block];
  while (read_exact(in, header, block)) {
    // A block of zeros marks the end of the archive; the first one is enough to stop.
    if (std::all_of(header, header + block, [](std::uint8_t b) { return b == 0; })) break;
    // In a tar header the size field is 12 bytes at offset 124 and the type flag is the byte at
    // 156.
    const std::uint64_t size = tar_number(header + 124, 12);
    const char type = static_cast<char>(header[156]);
    // Rounds up to whole blocks: 700 bytes give (700 + 511) / 512 = 2 blocks, so 1024, and 0 stays
    // 0.
    const std::uint64_t padded = (size + block - 1) / block * block;
    // '0', the older NUL and '7' (contiguous) mark regular files. Other types, extended headers
    // among them, are stepped over together with their data, so the next read starts on a header.
    if (type != '0' && type != '\0' && type != '7') {
      in.seek(velmor::bases::io::Whence::Current, static_cast<std::int64_t>(padded));
      continue;
    }
    velmor::bases::types::Bytes content(size);
    if (!read_exact(in, content.data(), size)) break;  // a corpus cut mid-member ends here
    // Skips the padding only, as the data is already read: 324 bytes after a member of 700.
    in.seek(velmor::bases::io::Whence::Current, static_cast<std::int64_t>(padded - size));
    each(std::move(content));
    ++members;
  }
  return members;
}

int hash_only(const char* path) {
  auto in = velmor::bases::io::File::open_read(path);
  velmor::creator::content_pack::CachedContentAdder<TimedPack> adder(TimedPack{nullptr}, nullptr);
  std::uint64_t bytes = 0;
  Clock::duration spent{};
  for_each_member(in, [&](velmor::bases::types::Bytes content) {
    bytes += content.size();
    auto source = std::make_unique<velmor::creator::MemoryInputReader>(std::move(content));
    // The clock starts once the member is read and wrapped, so file reading and allocation stay
    // out of the throughput.
    const auto t = Clock::now();
    adder.add_content(std::move(source), ContentHint::Detect);
    spent += Clock::now() - t;
  });
  const double s = std::chrono::duration<double>(spent).count();
  std::printf("deduplication alone, one thread: %.2f GB/s (%.3f s for %.1f MiB)\n", bytes / s / 1e9, s,
              bytes / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <input.tar> <output> [--level N] [--compression KIND]\n", argv[0]);
    return 2;
  }
  int level = 5;
  std::string kind = "zstd";
  // Options are taken as pairs from the fourth argument on. A pair with an unknown name is
  // skipped, and so is a last word without a value.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--level") == 0) level = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--compression") == 0) kind = argv[i + 1];
  }
  try {
    // The flag stands in the place of the output path, so this returns before any output is
    // created, and level and compression have no effect.
    if (std::strcmp(argv[2], "--hash-only") == 0) return hash_only(argv[1]);
    const auto start = Clock::now();
    auto in = velmor::bases::io::File::open_read(argv[1]);
    auto container = velmor::creator::container_pack::ContainerPackCreator::from_file(
        velmor::creator::AtomicOutFile::create(argv[2]), {});
    auto pack = ContentPackCreator::new_from_output_with_progress(
        velmor::creator::container_pack::ContainerPackCreator::into_file(std::move(container)),
        velmor::bases::types::PackId(1), 0x0056494B, {}, parse_compression(kind, level), nullptr);
    // The adder keeps a pointer to pack, so pack must stay where it is until the last add_content
    // call.
    velmor::creator::content_pack::CachedContentAdder<TimedPack> adder(TimedPack{&pack}, nullptr);

    std::uint64_t bytes = 0;
    Clock::duration in_adder{};
    const std::uint64_t members = for_each_member(in, [&](velmor::bases::types::Bytes content) {
      bytes += content.size();
      auto source = std::make_unique<velmor::creator::MemoryInputReader>(std::move(content));
      // This interval includes the time TimedPack measures inside the pack, which is subtracted
      // after the loop.
      const auto t = Clock::now();
      adder.add_content(std::move(source), ContentHint::Detect);
      in_adder += Clock::now() - t;
    });
    const std::uint64_t unique = adder.cached_count();
    // With 5 s in the adder, 3 s of them inside the pack, 2 s count as deduplication.
    const auto dedup = in_adder - adder.inner().spent;

    // Finalising consumes the pack, so it comes after the adder's last use. It also yields the
    // uuid that closing the pack's place in the container needs.
    auto done = std::move(pack).finalize();
    // The output goes in as what into_file returned and comes back under its base type; release
    // hands its ownership to the new pointer, under the type that close takes.
    auto view = std::unique_ptr<velmor::creator::container_pack::InContainerFile>(
        dynamic_cast<velmor::creator::container_pack::InContainerFile*>(done.output.release()));
    auto file = velmor::creator::container_pack::ContainerPackCreator::finalize(
        velmor::creator::container_pack::InContainerFile::close(std::move(view), done.pack_data.uuid));
    file->close_file();
    // Taken after the file is closed, so wall time covers opening, reading, packing and
    // finalising.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double dedup_s = std::chrono::duration<double>(dedup).count();
    std::printf("members %llu (%llu distinct), %.1f MiB in, pack %.1f MiB, wall %.2f s\n",
                static_cast<unsigned long long>(members), static_cast<unsigned long long>(unique), bytes / 1048576.0,
                done.pack_data.pack_size / 1048576.0, wall);
    std::printf("deduplication on the creating thread: %.2f GB/s (%.3f s)\n", dedup_s > 0 ? bytes / dedup_s / 1e9 : 0.0,
                dedup_s);
    // Linux reports ru_maxrss in KiB, hence one division by 1024 for MiB.
    std::printf("peak RSS %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
  } catch (const velmor::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
}
