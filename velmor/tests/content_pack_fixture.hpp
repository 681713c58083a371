// Helpers of the content pack tests: content sources, a recording progress, and a reader of
// written packs that checks every CRC and decodes clusters with the stock library decoders.
#pragma once

#include <chrono>

#include <blake3.h>
#include <gtest/gtest.h>
#include <lz4frame.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "test_support/temp_dir.hpp"
#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/creator/content_pack/progress.hpp"
#include "velmor/creator/input_reader.hpp"

namespace content_pack_fixture {

using Buf = std::vector<std::uint8_t>;
using velmor::creator::InputReader;
using velmor::creator::Whence;

// Makes repeatable test contents and turns a finished pack back into values that can be compared.
// Contents come either as whole buffers, wrapped by memory, or from PatternSource, which computes
// its bytes on demand and can misstate its size or fail. On the way back, parse_pack follows the
// header to the tables, the tables to the cluster tails and the tails to the stored data, picks a
// decoder by the compression byte and fills a Pack, from which content cuts single blobs.
// Mismatches are recorded as test failures and parsing goes on, while reads past the end and
// broken streams throw.
inline Buf text_bytes(std::size_t size, unsigned seed = 1) {
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "cluster ", "kiv ", "pack ", "blob "};
  std::mt19937 rng(seed);
  Buf out;
  out.reserve(size + 16);
  while (out.size() < size) {
    const char* w = words[rng() % 8];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
  }
  out.resize(size);
  return out;
}

// The standard fixes the output of mt19937, so a size and seed give the same bytes on each call,
// and a shorter buffer is a prefix of a longer one with the same seed.
inline Buf random_bytes(std::size_t size, unsigned seed = 7) {
  std::mt19937 rng(seed);
  Buf out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Depends on the offset alone, so any part can be computed without the bytes before it. Within
// 4,096 bytes the values repeat every 253; i / 4096 then shifts them by one, so offset 4,096 gives
// 28,673 % 253 = 84 and not 83.
inline std::uint8_t pattern_byte(std::uint64_t i) { return static_cast<std::uint8_t>((i * 7 + i / 4096) % 253); }

// A content made up as it is read: `declared` is what size() says, `yields` how many bytes
// reading from the start really gives (UINT64_MAX: never ends). Optionally throws on read.
class PatternSource final : public InputReader {
 public:
  explicit PatternSource(std::uint64_t declared, std::uint64_t yields) : declared_(declared), yields_(yields) {}
  explicit PatternSource(std::uint64_t size) : PatternSource(size, size) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    if (fail_reads_) throw velmor::Error(velmor::bases::types::error::IoError::custom(5, "injected read failure"));
    // The comparison comes first because the unsigned subtraction would wrap for a position past
    // the end. With yields_ 99, position 64 and a 64-byte buffer, left is 35, so 35 bytes are read
    // and the next read returns 0.
    const std::uint64_t left = position_ >= yields_ ? 0 : yields_ - position_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = pattern_byte(position_ + i);
    position_ += n;
    return n;
  }
  std::uint64_t seek(Whence whence, std::int64_t offset) override {
    // The end is the declared size, not the real one. A source declared as 100 that yields 99
    // seeks to 100 at its end, and a read there returns 0.
    const std::int64_t base = whence == Whence::Start     ? 0
                              : whence == Whence::Current ? static_cast<std::int64_t>(position_)
                                                          : static_cast<std::int64_t>(declared_);
    position_ = static_cast<std::uint64_t>(base + offset);
    return position_;
  }
  velmor::bases::types::Size size() const override { return declared_; }
  PatternSource& failing() {
    fail_reads_ = true;
    return *this;
  }

 private:
  std::uint64_t declared_;
  std::uint64_t yields_;
  std::uint64_t position_ = 0;
  bool fail_reads_ = false;
};

inline Buf pattern_bytes(std::uint64_t size) {
  Buf out(size);
  for (std::uint64_t i = 0; i < size; ++i) out[i] = pattern_byte(i);
  return out;
}

inline std::unique_ptr<InputReader> memory(Buf bytes) {
  return std::make_unique<velmor::creator::MemoryInputReader>(std::move(bytes));
}

// Records the calls, from whichever thread.
class RecordingProgress final : public velmor::creator::content_pack::Progress {
 public:
  struct Call {
    char what;  // n: new_cluster, h: handle_cluster, w: written, a: content_added
    // The cluster index for 'n', 'h' and 'w' but the content's size for 'a', so check what before
    // comparing it.
    std::uint64_t value;
    bool flag;
  };
  void new_cluster(std::uint32_t idx, bool compressed) override { add({'n', idx, compressed}); }
  void handle_cluster(std::uint32_t idx, bool compressed) override { add({'h', idx, compressed}); }
  void handle_cluster_written(std::uint32_t idx) override { add({'w', idx, false}); }
  void content_added(std::uint64_t size) override { add({'a', size, false}); }
  // Returns a copy made under the lock, so a test can walk through it while other threads still
  // add calls.
  std::vector<Call> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void add(Call c) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(c);
  }
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// Reads a little-endian number of at most 8 bytes, highest byte first. The bytes 4B 49 56 00 build
// up as 0, 0x56, 0x5649 and 0x56494B.
inline std::uint64_t le(const Buf& b, std::size_t at, unsigned width) {
  if (at + width > b.size()) throw std::out_of_range("read past the pack");
  std::uint64_t v = 0;
  for (unsigned i = width; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}

// Reverses the four bytes and lets le read them. The indexing into b is not checked, so the caller
// must make sure that at + 4 is within the buffer, as expect_crc_after does.
inline std::uint32_t be32(const Buf& b, std::size_t at) {
  return static_cast<std::uint32_t>(le(Buf{b[at + 3], b[at + 2], b[at + 1], b[at]}, 0, 4));
}

inline void expect_crc_after(const Buf& b, std::size_t start, std::size_t size) {
  // A failed ASSERT leaves only this helper, so parse_pack carries on. It keeps the CRC from being
  // read past the end of the buffer.
  ASSERT_LE(start + size + 4, b.size());
  EXPECT_EQ(be32(b, start + size), velmor::bases::crc::crc32(std::span(b.data() + start, size)))
      << "CRC of block at " << start;
}

inline Buf decode_zstd(std::span<const std::uint8_t> data) {
  ZSTD_DStream* d = ZSTD_createDStream();
  Buf out;
  Buf chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  std::size_t ret = 1;
  while (ret != 0) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    ret = ZSTD_decompressStream(d, &o, &in);
    if (ZSTD_isError(ret)) {
      ZSTD_freeDStream(d);
      throw std::runtime_error(ZSTD_getErrorName(ret));
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + o.pos);
    // A cut-off frame uses up its input, produces nothing and still asks for more; without this
    // break the loop would not end. ret stays nonzero, so the check below throws.
    if (in.pos == in.size && o.pos == 0 && ret != 0) break;
  }
  ZSTD_freeDStream(d);
  if (ret != 0 || in.pos != in.size) throw std::runtime_error("zstd frame not complete or trailing bytes");
  return out;
}

inline Buf decode_lz4(std::span<const std::uint8_t> data) {
  LZ4F_dctx* d = nullptr;
  LZ4F_createDecompressionContext(&d, LZ4F_VERSION);
  Buf out;
  Buf chunk(1 << 20);
  std::size_t pos = 0;
  std::size_t ret = 1;
  while (pos < data.size() && ret != 0) {
    std::size_t dst = chunk.size();
    std::size_t src = data.size() - pos;
    // dst and src go in as room and input available and come back as bytes written and consumed.
    // The chunk is smaller than a 4 MiB block, so a block can take several calls. A result of 0
    // marks the end of the frame.
    ret = LZ4F_decompress(d, chunk.data(), &dst, data.data() + pos, &src, nullptr);
    if (LZ4F_isError(ret)) {
      LZ4F_freeDecompressionContext(d);
      throw std::runtime_error(LZ4F_getErrorName(ret));
    }
    pos += src;
    out.insert(out.end(), chunk.begin(), chunk.begin() + dst);
  }
  LZ4F_freeDecompressionContext(d);
  if (ret != 0 || pos != data.size()) throw std::runtime_error("lz4 frame not complete or trailing bytes");
  return out;
}

inline Buf decode_lzma(std::span<const std::uint8_t> data) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) throw std::runtime_error("lzma decoder");
  Buf out;
  Buf chunk(1 << 16);
  s.next_in = data.data();
  s.avail_in = data.size();
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) {
    s.next_out = chunk.data();
    s.avail_out = chunk.size();
    // LZMA_FINISH says that all input is already there, so a cut-off stream ends in an error code
    // and not in a wait for more. The bytes of the last call are appended before the loop tests
    // ret.
    ret = lzma_code(&s, LZMA_FINISH);
    out.insert(out.end(), chunk.begin(), chunk.begin() + (chunk.size() - s.avail_out));
  }
  const std::size_t left = s.avail_in;
  lzma_end(&s);
  if (ret != LZMA_STREAM_END || left != 0) throw std::runtime_error("lzma stream not complete or trailing bytes");
  return out;
}

struct Cluster {
  std::uint8_t compression = 0;
  unsigned width = 0;
  std::uint64_t stored = 0;
  std::uint64_t data_size = 0;
  std::vector<std::uint64_t> ends;  // every blob's end, the last one included
  std::uint64_t data_start = 0;     // in the pack
  std::uint64_t tail_offset = 0;
  Buf raw_data;  // the stored bytes
  Buf data;      // decoded
};

struct Pack {
  Buf bytes;
  std::uint64_t pack_size = 0;
  std::uint64_t check_info_pos = 0;
  std::uint64_t content_ptr_pos = 0;
  std::uint64_t cluster_ptr_pos = 0;
  std::uint32_t content_count = 0;
  std::uint32_t cluster_count = 0;
  std::vector<Cluster> clusters;                          // in index order
  std::vector<std::pair<std::uint32_t, unsigned>> infos;  // cluster, blob

  Buf content(std::size_t idx) const {
    const auto [c, b] = infos.at(idx);
    const Cluster& cl = clusters.at(c);
    // A blob starts where the one before it ends: with ends {3, 10}, blob 0 is bytes 0 to 2 and
    // blob 1 is bytes 3 to 9. Equal neighbours mean an empty blob.
    const std::uint64_t start = b == 0 ? 0 : cl.ends.at(b - 1);
    return Buf(cl.data.begin() + static_cast<std::ptrdiff_t>(start),
               cl.data.begin() + static_cast<std::ptrdiff_t>(cl.ends.at(b)));
  }
};

// Parses a content pack that starts at byte 0 of `bytes`, checking every CRC, the check record,
// the mirrored header and the layout, and decodes every cluster.
inline Pack parse_pack(Buf bytes) {
  Pack p;
  p.bytes = std::move(bytes);
  const Buf& b = p.bytes;
  // The smallest pack is the empty one: header, two table CRCs, the 37-byte check record with its
  // CRC, and the mirrored header, 237 bytes together.
  EXPECT_GE(b.size(), 128u + 8 + 37 + 64);
  EXPECT_EQ(b[0], 'v');
  EXPECT_EQ(b[3], 'c');
  expect_crc_after(b, 0, 60);
  expect_crc_after(b, 64, 60);
  p.pack_size = le(b, 32, 8);
  p.check_info_pos = le(b, 40, 8);
  EXPECT_EQ(p.pack_size, b.size());
  EXPECT_EQ(p.pack_size, p.check_info_pos + 101);
  p.content_ptr_pos = le(b, 64, 8);
  p.cluster_ptr_pos = le(b, 72, 8);
  p.content_count = static_cast<std::uint32_t>(le(b, 80, 4));
  p.cluster_count = static_cast<std::uint32_t>(le(b, 84, 4));
  EXPECT_EQ(p.content_ptr_pos, p.cluster_ptr_pos + 8 * p.cluster_count + 4);
  EXPECT_EQ(p.check_info_pos, p.content_ptr_pos + 4 * p.content_count + 4);
  expect_crc_after(b, p.cluster_ptr_pos, 8 * p.cluster_count);
  expect_crc_after(b, p.content_ptr_pos, 4 * p.content_count);

  // The check: BLAKE3 of everything before it.
  EXPECT_EQ(b[p.check_info_pos], 1);
  expect_crc_after(b, p.check_info_pos, 33);
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, b.data(), p.check_info_pos);
  std::uint8_t hash[32];
  blake3_hasher_finalize(&h, hash, 32);
  EXPECT_TRUE(std::equal(hash, hash + 32, b.begin() + static_cast<std::ptrdiff_t>(p.check_info_pos + 1)));
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(b[b.size() - 64 + i], b[63 - i]);

  for (std::uint32_t c = 0; c < p.cluster_count; ++c) {
    const std::uint64_t ptr = le(b, p.cluster_ptr_pos + 8 * c, 8);
    Cluster cl;
    // The upper 48 bits are the tail's offset and the lower 16 its size without the CRC. A
    // 1,000-byte raw blob at 128 has its tail at 1,128 with size 8, so the pointer is 1128 * 65536
    // + 8.
    cl.tail_offset = ptr >> 16;
    const std::uint64_t tail_size = ptr & 0xFFFF;
    expect_crc_after(b, cl.tail_offset, tail_size);
    cl.compression = b[cl.tail_offset];
    cl.width = b[cl.tail_offset + 1];
    const unsigned n = static_cast<unsigned>(le(b, cl.tail_offset + 2, 2));
    // After 4 fixed bytes come the stored size, the data size and n - 1 blob ends, which makes n +
    // 1 fields of the same width.
    EXPECT_EQ(tail_size, 4 + cl.width * (n + 1));
    cl.stored = le(b, cl.tail_offset + 4, cl.width);
    cl.data_size = le(b, cl.tail_offset + 4 + cl.width, cl.width);
    // The last blob's end is not stored, as it equals data_size. Writing i + 1 < n instead of i <
    // n - 1 avoids an unsigned wrap for n = 0.
    for (unsigned i = 0; i + 1 < n; ++i) cl.ends.push_back(le(b, cl.tail_offset + 4 + cl.width * (2 + i), cl.width));
    cl.ends.push_back(cl.data_size);
    cl.data_start = cl.tail_offset - cl.stored;
    EXPECT_GE(cl.data_start, 128u);
    cl.raw_data.assign(b.begin() + static_cast<std::ptrdiff_t>(cl.data_start),
                       b.begin() + static_cast<std::ptrdiff_t>(cl.tail_offset));
    switch (cl.compression) {
      case 0:
        cl.data = cl.raw_data;
        break;
      case 1:
        cl.data = decode_lz4(cl.raw_data);
        break;
      case 2:
        cl.data = decode_lzma(cl.raw_data);
        break;
      case 3:
        cl.data = decode_zstd(cl.raw_data);
        break;
      default:
        ADD_FAILURE() << "compression byte " << int(cl.compression);
    }
    EXPECT_EQ(cl.data.size(), cl.data_size) << "cluster " << c;
    p.clusters.push_back(std::move(cl));
  }
  for (std::uint32_t i = 0; i < p.content_count; ++i) {
    const auto v = static_cast<std::uint32_t>(le(b, p.content_ptr_pos + 4 * i, 4));
    // The upper 20 bits are the cluster and the lower 12 the blob, so the entry 4,096 is cluster
    // 1, blob 0.
    p.infos.emplace_back(v >> 12, v & 0xFFF);
  }
  return p;
}

using kiv_test::TempDir;

// The process's threads. A thread that was just joined can stay listed for a while as the kernel
// finishes it, so the count is read until it holds still, or, given the `expected` count, until it
// reaches it (at most 2 s). Starting one thread first makes a sanitizer start its own helper thread
// before anything is counted.
inline std::size_t thread_count(std::optional<std::size_t> expected = std::nullopt) {
  static const bool settled = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)settled;
  const auto listed = [] {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{}));
  };
  std::size_t count = listed();
  for (int steady = 0, tries = 0; steady < 3 && tries < 400; ++tries) {
    if (expected && count == *expected) break;  // a loaded machine can hold a finished thread for long
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t now = listed();
    // Without an expected count, three equal readings in a row end the loop. With one, steady
    // stays 0, so only a match or the 400th try ends it, and the caller then gets the last count
    // even if it differs.
    steady = now == count && !expected ? steady + 1 : 0;
    count = now;
  }
  return count;
}

}  // namespace content_pack_fixture
