// A zip writer for the tests: every field of every record can be set, so that damaged and hostile
// archives are as easy to make as sound ones.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zip_fixture {

using Bytes = std::vector<std::uint8_t>;

// Builds a zip archive in memory from a list of entry descriptions. The entry factories fill in a
// consistent checksum and size, a test may then change any field, and make_zip lays out local
// headers with payloads, then the central directory, then the end records, all through one
// little-endian byte writer. Nothing is cross-checked on the way, so contradictory fields reach
// the output as given.
inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::uint32_t crc(const Bytes& b) { return static_cast<std::uint32_t>(crc32_z(0, b.data(), b.size())); }

// Window bits of -15 make zlib emit bare deflate data without its own header and trailer, the form
// zip method 8 stores. The output is sized by deflateBound, so a single Z_FINISH call can complete
// the stream.
inline Bytes raw_deflate(const Bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<std::uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct FakeEntry {
  std::string name;
  Bytes payload;  // the bytes as stored after the local header
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint16_t flags = 0;
  // The high byte 3 names Unix as the host system, which gives the attributes below their meaning;
  // 20 is zip version 2.0.
  std::uint16_t version_made_by = 3 << 8 | 20;
  // Unix mode sits in the upper 16 bits: a regular file with permissions 0644.
  std::uint32_t external_attributes = 0100644u << 16;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = (44 << 9) | (1 << 5) | 1;  // 2024-01-01
  Bytes central_extra;
  // Overrides of what the central directory says, for lying headers.
  std::optional<std::uint64_t> central_compressed_size;
  // Changes only the central directory's value; the payload stays where it was written.
  std::optional<std::uint64_t> central_local_offset;
  bool zip64 = false;  // sizes and offset through the zip64 extra field

  static FakeEntry stored(std::string name, const std::string& data) {
    FakeEntry e;
    e.name = std::move(name);
    e.payload = bytes(data);
    e.crc32 = crc(e.payload);
    e.uncompressed_size = data.size();
    return e;
  }
  // The checksum and size come from the decoded `data`, while `payload` is stored untouched, so it
  // must already be encoded for `method`.
  static FakeEntry with(std::string name, const Bytes& data, std::uint16_t method, Bytes payload) {
    FakeEntry e;
    e.name = std::move(name);
    e.payload = std::move(payload);
    e.method = method;
    e.crc32 = crc(data);
    e.uncompressed_size = data.size();
    return e;
  }
};

// Appends integers low byte first: u16(0x1234) adds 34 12. Wider writes are built from narrower
// ones, low half first.
struct Writer {
  Bytes out;
  void u16(std::uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void u64(std::uint64_t v) { u32(static_cast<std::uint32_t>(v)), u32(static_cast<std::uint32_t>(v >> 32)); }
  void add(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
  void add(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
};

struct ZipOptions {
  bool zip64_end = false;
  // Replaces the entry count in the end records only; the directory still lists every entry.
  std::optional<std::uint16_t> claimed_entries;
  std::string prefix;  // bytes before the first local header
};

inline Bytes make_zip(const std::vector<FakeEntry>& entries, const ZipOptions& options = {}) {
  Writer w;
  w.add(options.prefix);
  std::vector<std::uint64_t> offsets;
  for (const FakeEntry& e : entries) {
    // Taken after the prefix was added, so offsets count from the start of the output: a 10-byte
    // prefix puts the first header at 10.
    offsets.push_back(w.out.size());
    w.u32(0x04034b50);
    w.u16(20), w.u16(e.flags), w.u16(e.method), w.u16(e.dos_time), w.u16(e.dos_date);
    w.u32(e.crc32), w.u32(static_cast<std::uint32_t>(e.payload.size())),
        w.u32(static_cast<std::uint32_t>(e.uncompressed_size));
    w.u16(static_cast<std::uint32_t>(e.name.size())), w.u16(0);
    w.add(e.name);
    w.add(e.payload);
  }
  const std::uint64_t directory_offset = w.out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FakeEntry& e = entries[i];
    // The local header above always carries the real payload size, so an override makes the two
    // headers disagree.
    const std::uint64_t compressed = e.central_compressed_size.value_or(e.payload.size());
    const std::uint64_t local = e.central_local_offset.value_or(offsets[i]);
    Bytes extra = e.central_extra;
    if (e.zip64) {
      Writer x;
      // 24 is the length of the three 8-byte values that follow; the overrides reach them too. The
      // 32-bit fields below then hold all ones, which sends a reader here.
      x.u16(0x0001), x.u16(24), x.u64(e.uncompressed_size), x.u64(compressed), x.u64(local);
      extra.insert(extra.begin(), x.out.begin(), x.out.end());
    }
    w.u32(0x02014b50);
    w.u16(e.version_made_by), w.u16(20), w.u16(e.flags), w.u16(e.method), w.u16(e.dos_time), w.u16(e.dos_date);
    w.u32(e.crc32);
    w.u32(e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
    w.u32(e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.uncompressed_size));
    w.u16(static_cast<std::uint32_t>(e.name.size())), w.u16(static_cast<std::uint32_t>(extra.size())), w.u16(0);
    w.u16(0), w.u16(0), w.u32(e.external_attributes);
    w.u32(e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(local));
    w.add(e.name);
    w.add(extra);
  }
  const std::uint64_t directory_size = w.out.size() - directory_offset;
  const std::uint16_t count = options.claimed_entries.value_or(static_cast<std::uint16_t>(entries.size()));
  if (options.zip64_end) {
    const std::uint64_t record_at = w.out.size();
    // 44 counts the record's bytes after this length field: 2 + 2 + 4 + 4 and four 8-byte values.
    w.u32(0x06064b50), w.u64(44), w.u16(45), w.u16(45), w.u32(0), w.u32(0);
    w.u64(count), w.u64(count), w.u64(directory_size), w.u64(directory_offset);
    w.u32(0x07064b50), w.u32(0), w.u64(record_at), w.u32(1);
    // All ones in the classic record defer to the zip64 one, found through the locator holding
    // `record_at`.
    w.u32(0x06054b50), w.u16(0), w.u16(0), w.u16(0xFFFF), w.u16(0xFFFF), w.u32(0xFFFFFFFF), w.u32(0xFFFFFFFF), w.u16(0);
    return w.out;
  }
  w.u32(0x06054b50), w.u16(0), w.u16(0), w.u16(count), w.u16(count);
  w.u32(static_cast<std::uint32_t>(directory_size)), w.u32(static_cast<std::uint32_t>(directory_offset)), w.u16(0);
  return w.out;
}

}  // namespace zip_fixture
