// Content packs built by hand from the common records, with clusters compressed by the libraries
// directly: the reader's tests do not depend on the writer.
#pragma once

#include <stdexcept>

#include <lz4frame.h>
#include <lzma.h>
#include <zstd.h>

#include <optional>
#include <vector>

#include "test_support/pack_bytes.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/cluster_header.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"

namespace reader_fixtures {

using velmor::common::CompressionType;

// Builds a whole content pack in memory, with damaged parts on request. Blobs are joined per
// cluster, compressed in one go and followed by a tail giving their sizes and end offsets. The
// cluster pointers, content table and check record come after the last cluster, and the headers
// are filled in at the end because they hold positions known only then. The blobs are also
// returned uncompressed, to compare with what a reader yields.
inline Buf compress(CompressionType type, const Buf& data) {
  switch (type) {
    case CompressionType::None:
      return data;
    case CompressionType::Zstd: {
      Buf out(ZSTD_compressBound(data.size()));
      out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
      return out;
    }
    case CompressionType::Lz4: {
      Buf out(LZ4F_compressFrameBound(data.size(), nullptr));
      out.resize(LZ4F_compressFrame(out.data(), out.size(), data.data(), data.size(), nullptr));
      return out;
    }
    case CompressionType::Lzma: {
      lzma_options_lzma options;
      lzma_lzma_preset(&options, 6);
      lzma_stream stream = LZMA_STREAM_INIT;
      if (lzma_alone_encoder(&stream, &options) != LZMA_OK) throw std::runtime_error("cannot start the LZMA encoder");
      // Room for data that does not shrink: half as much again, plus 4096 bytes so that empty or
      // tiny input still has space for the stream's header and end.
      Buf out(data.size() + data.size() / 2 + 4096);
      stream.next_in = data.data();
      stream.avail_in = data.size();
      stream.next_out = out.data();
      stream.avail_out = out.size();
      // The whole input is already in next_in, so LZMA_FINISH is passed from the first call; a
      // completed stream ends the loop with LZMA_STREAM_END.
      while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
      }
      out.resize(out.size() - stream.avail_out);
      lzma_end(&stream);
      return out;
    }
  }
  return {};
}

// A cluster tail: header, stored size, data size, end offsets of all blobs but the last.
inline Buf cluster_tail(CompressionType type, std::uint64_t stored, std::uint64_t data_size,
                        const std::vector<std::uint64_t>& ends, unsigned width, std::uint16_t blob_count) {
  // No CRC here: build_content_pack adds it to the finished tail, sizes and offsets included.
  velmor::bases::write::private_::Serializer ser(false);
  velmor::common::ClusterHeader header;
  header.compression = type;
  header.offset_size = static_cast<velmor::bases::types::ByteSize>(width);
  header.blob_count = velmor::bases::types::BlobCount(blob_count);
  header.serialize(ser);
  // Widths outside 1..8 are written by hand, for the tests that damage them.
  Buf bytes(ser.bytes().begin(), ser.bytes().end());
  auto put = [&](std::uint64_t v) {
    // The cap keeps the shift below 64, past which it would be undefined; the header still records
    // the width as given.
    for (unsigned i = 0; i < std::min(width, 8u); ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(stored);
  put(data_size);
  for (const auto e : ends) put(e);
  return bytes;
}

struct TestCluster {
  TestCluster() = default;
  TestCluster(CompressionType type_, std::vector<Buf> blobs_, std::optional<Buf> tail_ = std::nullopt,
              std::optional<Buf> stored_ = std::nullopt)
      : type(type_), blobs(std::move(blobs_)), tail(std::move(tail_)), stored(std::move(stored_)) {}

  CompressionType type = CompressionType::None;
  std::vector<Buf> blobs;
  // Replaces the computed tail (its CRC is still computed) or the stored bytes.
  std::optional<Buf> tail;
  // Only the stored size follows these bytes; the tail's data size still comes from the blobs.
  std::optional<Buf> stored;
};

struct BuiltPack {
  Buf bytes;
  std::vector<Buf> contents;  // content i, as written
};

// Content i is blob i of the clusters taken in order, unless `infos` gives the content table.
inline BuiltPack build_content_pack(const std::vector<TestCluster>& clusters,
                                    std::optional<std::vector<std::uint32_t>> infos = std::nullopt,
                                    velmor::common::PackKind kind = velmor::common::PackKind::Content) {
  using namespace velmor::common;
  BuiltPack built;
  Buf& pack = built.bytes;
  // Space for the headers is taken first, so every later pack.size() is already an absolute
  // position.
  pack.resize(PackHeader::headers_size);
  std::vector<std::uint64_t> pointers;
  std::vector<std::uint32_t> table;
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    const TestCluster& c = clusters[k];
    Buf data;
    std::vector<std::uint64_t> ends;
    for (std::size_t b = 0; b < c.blobs.size(); ++b) {
      append(data, c.blobs[b]);
      ends.push_back(data.size());
      built.contents.push_back(c.blobs[b]);
      // The blob number fills the low 12 bits and the cluster number those above: blob 2 of
      // cluster 1 gives 4098.
      table.push_back(static_cast<std::uint32_t>(k << 12 | b));
    }
    // The last end equals the data size, which the tail already holds: blobs of 3 and 5 bytes give
    // ends 3 and 8, and only 3 is kept.
    if (!ends.empty()) ends.pop_back();
    const Buf stored = c.stored ? *c.stored : compress(c.type, data);
    append(pack, stored);
    // Small data can grow when compressed, so the width must fit the larger of the two sizes.
    const unsigned width = velmor::bases::types::byte_count(
        velmor::bases::types::needed_bytes(std::max<std::uint64_t>(stored.size(), data.size())));
    const Buf tail = c.tail ? *c.tail
                            : cluster_tail(c.type, stored.size(), data.size(), ends, width,
                                           static_cast<std::uint16_t>(c.blobs.size()));
    // Taken before the tail is appended, so it points at the tail's first byte. The size, without
    // the CRC, has the low 16 bits: 15 bytes at 200 give 200 * 65536 + 15.
    pointers.push_back(std::uint64_t{pack.size()} << 16 | tail.size());
    append(pack, with_crc(tail));
  }
  // Replaces the table and thus content_count, while built.contents still lists the blobs in
  // cluster order.
  if (infos) table = *infos;
  const std::uint64_t cluster_ptr_pos = pack.size();
  Buf ptrs;
  for (const auto p : pointers) {
    for (int i = 0; i < 8; ++i) ptrs.push_back(static_cast<std::uint8_t>(p >> (8 * i)));
  }
  append(pack, with_crc(ptrs));
  const std::uint64_t content_ptr_pos = pack.size();
  Buf cis;
  for (const auto v : table) {
    for (int i = 0; i < 4; ++i) cis.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  append(pack, with_crc(cis));
  const std::uint64_t check_pos = pack.size();
  append(pack, serialized(CheckInfo::none()));

  const PackHeader header(kind, check_pos + CheckInfo::none_record_size + PackHeader::mirror_size, check_pos,
                          0x0056494B);
  ContentPackHeader content;
  content.content_ptr_pos = content_ptr_pos;
  content.cluster_ptr_pos = cluster_ptr_pos;
  content.content_count = static_cast<std::uint32_t>(table.size());
  content.cluster_count = static_cast<std::uint32_t>(pointers.size());
  Buf head = serialized(header);
  append(head, serialized(content));
  std::copy(head.begin(), head.end(), pack.begin());
  // The pack ends with its first mirror_size bytes in reverse order. They are read from head,
  // since inserting a vector's own range into itself is not allowed.
  pack.insert(pack.end(), std::make_reverse_iterator(head.begin() + PackHeader::mirror_size), head.rend());
  return built;
}

}  // namespace reader_fixtures
