// The zip reader over archives written field by field: every method, zip64, names, modes and times,
// and hostile archives, which must end with the container error and never with a crash or an
// allocation of what a header claims.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/zip/archive.hpp"
#include "platform/zip/name.hpp"
#include "velmor/bases/types/error.hpp"
#include "test_support/pack_bytes.hpp"
#include "test_support/zip_fixture.hpp"

namespace {

using namespace zip_fixture;
using platform::zip::ZipArchive;

// The archive goes through a real file, because ZipArchive takes an open File. A failed write is
// recorded as a test failure without stopping here.
ZipArchive open_zip(const Bytes& zip) {
  const reader_fixtures::TempFile f(zip);
  EXPECT_FALSE(f.path.empty()) << "the zip was not written";
  return ZipArchive(velmor::bases::io::File::open_read(f.path));  // the open handle outlives the name
}

// Each call opens a new reader and drains it, so errors that only show while decoding, such as a
// CRC mismatch, are thrown from here.
std::string read_entry(const ZipArchive& a, std::size_t i) {
  const Bytes b = a.open_entry(i)->read_to_end();
  return std::string(b.begin(), b.end());
}

// Deterministic text of exactly n bytes. The numbers run 0, 919, 838 and so on, so lines differ
// while their fixed words repeat and give the compressors matches to find; the final resize may
// cut the last line short.
Bytes sample_text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
  s.resize(n);
  return bytes(s);
}

Bytes bzip2(const Bytes& d) {
  // bzip2 asks for room of the input plus one percent plus 600 bytes in the worst case: 300000
  // bytes of input get 303600.
  Bytes out(d.size() + d.size() / 100 + 600);
  unsigned len = static_cast<unsigned>(out.size());
  // len goes in as the capacity and comes back as the compressed size, which the resize below
  // relies on.
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                           const_cast<char*>(reinterpret_cast<const char*>(d.data())), static_cast<unsigned>(d.size()),
                           9, 0, 0);
  out.resize(len);
  return out;
}

Bytes xz(const Bytes& d) {
  Bytes out(lzma_stream_buffer_bound(d.size()));
  std::size_t pos = 0;
  // pos starts at 0 and is advanced by the bytes written, so afterwards it is the length of the
  // finished stream.
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, d.data(), d.size(), out.data(), &pos, out.size());
  out.resize(pos);
  return out;
}

Bytes zstd(const Bytes& d) {
  Bytes out(ZSTD_compressBound(d.size()));
  // The inner call sees the buffer at its full bound; its result, the compressed size, then
  // shrinks the same buffer.
  out.resize(ZSTD_compress(out.data(), out.size(), d.data(), d.size(), 3));
  return out;
}

// zip's LZMA: version 5.2, properties size 5, the properties, a raw LZMA1 stream with its end marker.
Bytes zip_lzma(const Bytes& d) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The first four bytes are the version and the little-endian properties size. The five zeros
  // only hold places: lzma_properties_encode overwrites them from offset 4, one byte of parameters
  // followed by the dictionary size in bytes 5 to 8.
  Bytes out = {5, 2, 5, 0, 0, 0, 0, 0, 0};
  lzma_properties_encode(&filters[0], out.data() + 4);
  // A raw encode has no bound function in use here, so the buffer is half as large again as the
  // input plus 4096, which also leaves room for tiny inputs.
  Bytes body(d.size() + d.size() / 2 + 4096);
  std::size_t pos = 0;
  lzma_raw_buffer_encode(filters, nullptr, d.data(), d.size(), body.data(), &pos, body.size());
  out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(pos));
  return out;
}

// The same 300000 bytes go through each method id listed, so one expected string serves all but
// the last entry. Zstandard appears under both of its ids, 93 and 20.
TEST(ZipArchive, DecodesEveryMethod) {
  const Bytes data = sample_text(300000);
  const std::vector<FakeEntry> entries = {
      FakeEntry::stored("stored", std::string(data.begin(), data.end())),
      FakeEntry::with("deflate", data, 8, raw_deflate(data)),
      // Without matches, a deflate stream reads the same as deflate64.
      FakeEntry::with("deflate64", data, 9, raw_deflate(data, 6, Z_HUFFMAN_ONLY)),
      FakeEntry::with("bzip2", data, 12, bzip2(data)),
      FakeEntry::with("lzma", data, 14, zip_lzma(data)),
      FakeEntry::with("zstd", data, 93, zstd(data)),
      FakeEntry::with("zstd-old-id", data, 20, zstd(data)),
      FakeEntry::with("xz", data, 95, xz(data)),
      FakeEntry::stored("empty", ""),
  };
  const ZipArchive a = open_zip(make_zip(entries));
  ASSERT_EQ(a.len(), entries.size());
  const std::string expected(data.begin(), data.end());
  // Stops one short, since the last entry is the empty one and is checked separately below.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    // Catching per entry keeps one failing decoder from hiding the results of the others and puts
    // the entry's name in the report.
    try {
      EXPECT_EQ(read_entry(a, i), expected) << entries[i].name;
    } catch (const velmor::Error& e) {
      ADD_FAILURE() << entries[i].name << ": " << e.what();
    }
  }
  EXPECT_EQ(read_entry(a, entries.size() - 1), "");
  // A stored entry's data lies right after its local header and name.
  EXPECT_EQ(a.data_start(0), 30u + 6u);
}

TEST(ZipArchive, ReadsInPiecesOfAnySize) {
  // A long run ends in a long match: the decoder has taken its last input byte while it still owes
  // output, which a reader asking for little at a time must still get.
  const Bytes run(100000, 'a');
  const Bytes text = sample_text(70000);
  const std::vector<FakeEntry> entries = {
      FakeEntry::with("deflate run", run, 8, raw_deflate(run, 9)),
      FakeEntry::with("lzma run", run, 14, zip_lzma(run)),
      FakeEntry::with("deflate text", text, 8, raw_deflate(text)),
      FakeEntry::with("lzma text", text, 14, zip_lzma(text)),
  };
  const ZipArchive a = open_zip(make_zip(entries));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The first two entries hold the run and the other two the text, so reordering the list above
    // would break this choice.
    const Bytes& expected = i < 2 ? run : text;
    // 258 is the longest match deflate can encode, and 1 and 7 are far below it, so a single match
    // has to be handed out over many reads.
    for (const std::size_t piece : {1u, 7u, 258u, 4096u}) {
      SCOPED_TRACE(entries[i].name + " in pieces of " + std::to_string(piece));
      const auto reader = a.open_entry(i);
      Bytes out;
      // The loop below takes a read of 0 as the end of the entry. A reader that answered 0 while
      // output was still owed would therefore show up as a result that is too short.
      Bytes buffer(piece);
      while (const std::size_t n = reader->read(buffer)) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
      EXPECT_EQ(out, expected);
    }
  }
}

// Runs `read` with only `room` bytes of address space beyond what the process maps now; exits with 0
// when it answers true.
[[noreturn]] void exit_from_small_address_space(rlim_t room, const std::function<bool()>& read) {
  // The first field of statm is the total mapped size in pages. If it cannot be read the count
  // stays 0, and the limit is then `room` alone.
  std::size_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The limit covers the whole address space, so what is mapped already must be added: 50000 pages
  // of 4096 bytes and 512 MiB of room give 741670912 bytes.
  const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
  const rlimit address_space{limit, limit};
  ::setrlimit(RLIMIT_AS, &address_space);
  // _Exit leaves at once, without running exit handlers or static destructors under the tight
  // limit.
  std::_Exit(read() ? 0 : 1);
}

TEST(ZipArchive, LzmaWindowIsNoLargerThanTheEntry) {
  // The properties may claim a window of up to 4 GiB; a small entry decodes without reserving it.
  const Bytes text = sample_text(70000);
  Bytes lzma = zip_lzma(text);
  // 3 GiB, six times the 512 MiB of room granted below, so reserving the claimed window could not
  // succeed.
  const std::uint32_t claimed = 3u << 30;
  // Writes the claim little-endian over the dictionary size: bytes 5 to 8 of the payload become 00
  // 00 00 C0. The parameter byte at offset 4 stays as encoded.
  for (int i = 0; i < 4; ++i) lzma[5 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
  const ZipArchive a = open_zip(make_zip({FakeEntry::with("lzma", text, 14, lzma)}));
  // EXPECT_EXIT runs the statement in a child process, so the lowered limit ends with that child
  // and the remaining tests keep their address space.
  EXPECT_EXIT(exit_from_small_address_space(512u << 20,
                                            [&] { return read_entry(a, 0) == std::string(text.begin(), text.end()); }),
              ::testing::ExitedWithCode(0), "");
}

// Only the first entry is marked zip64, so a single directory under a zip64 end record mixes both
// kinds of entry, and the second must still read correctly after the first.
TEST(ZipArchive, Zip64RecordsAndExtraField) {
  FakeEntry e = FakeEntry::stored("big/name.txt", "zip64 content");
  e.zip64 = true;
  ZipOptions options;
  options.zip64_end = true;
  options.prefix = "";
  const ZipArchive a = open_zip(make_zip({e, FakeEntry::stored("second", "2")}, options));
  ASSERT_EQ(a.len(), 2u);
  EXPECT_EQ(a.entry(0).name, "big/name.txt");
  // The 13 is the length of "zip64 content", which must come out the same although the entry is
  // written as zip64.
  EXPECT_EQ(a.entry(0).uncompressed_size(), 13u);
  EXPECT_EQ(read_entry(a, 0), "zip64 content");
  EXPECT_EQ(read_entry(a, 1), "2");
}

TEST(ZipArchive, NamesModesAndTimes) {
  // With the UTF-8 flag set, the valid C3 A9 is kept and the lone FF becomes a replacement
  // character instead of being read as code page 437.
  FakeEntry utf8 = FakeEntry::stored("caf\xC3\xA9-\xFF", "");
  utf8.flags = platform::zip::flag_utf8;
  // Neither flagged nor valid UTF-8, so these two bytes fall through to code page 437.
  FakeEntry cp437 = FakeEntry::stored("\x80\xE1", "");
  FakeEntry dos_ro_dir = FakeEntry::stored("d\\", "");
  // The high byte of this field is the host system; 20 leaves it 0, which is DOS, so the low
  // attribute byte holds DOS bits: 0x11 is directory plus read-only.
  dos_ro_dir.version_made_by = 20;
  dos_ro_dir.external_attributes = 0x11;
  FakeEntry dos_ro_file = FakeEntry::stored("f", "");
  dos_ro_file.version_made_by = 20;
  // 0x21 is the archive bit plus read-only, without the directory bit.
  dos_ro_file.external_attributes = 0x21;
  FakeEntry dos_dir = dos_ro_dir;
  dos_dir.name = "dd/";
  dos_dir.external_attributes = 0x10;
  FakeEntry no_attributes = FakeEntry::stored("n", "");
  no_attributes.external_attributes = 0;
  FakeEntry other_host = FakeEntry::stored("o", "");
  // The host number sits in the high byte, here 10, which is neither DOS nor Unix; no mode is
  // expected from it.
  other_host.version_made_by = 10 << 8;
  FakeEntry link = FakeEntry::stored("l", "target");
  // A Unix host keeps the mode in the upper 16 bits of the attributes, and 0120777 is a symbolic
  // link with full permissions.
  link.external_attributes = 0120777u << 16;
  const ZipArchive a =
      open_zip(make_zip({utf8, cp437, dos_ro_dir, dos_ro_file, dos_dir, no_attributes, other_host, link}));

  EXPECT_EQ(a.entry(0).name, "caf\xC3\xA9-\xEF\xBF\xBD");
  EXPECT_EQ(a.entry(1).name, "\xC3\x87\xC3\x9F");  // Ç ß
  EXPECT_TRUE(a.entry(2).is_dir());
  EXPECT_TRUE(a.entry(4).is_dir());
  EXPECT_FALSE(a.entry(3).is_dir());
  // Listed in the order the entries were passed to make_zip. Read-only DOS entries expect bare
  // permissions, 0555 and 0444, while the writable DOS directory expects its type bits too; zero
  // attributes and the foreign host expect no mode at all.
  const std::optional<std::uint32_t> modes[] = {0100644, 0100644,      0555,         0444,
                                                040775,  std::nullopt, std::nullopt, 0120777};
  for (std::size_t i = 0; i < std::size(modes); ++i) EXPECT_EQ(a.entry(i).unix_mode(), modes[i]) << i;
}

// Where a name's text comes from, for names that are not flagged as UTF-8.
TEST(ZipArchive, NameSources) {
  // Builds one Unicode Path field: id, data size, version 1, CRC of the header name, then the
  // UTF-8 name. The size counts the 5 fixed bytes, so the 12-byte name used below gives 17. A
  // nonzero crc_xor spoils the checksum and nothing else.
  const auto unicode_path = [](const std::string& header_name, const std::string& utf8, std::uint32_t crc_xor = 0) {
    Writer w;
    w.u16(0x7075), w.u16(static_cast<std::uint32_t>(5 + utf8.size()));
    w.out.push_back(1);
    w.u32(crc(bytes(header_name)) ^ crc_xor);
    w.add(utf8);
    return w.out;
  };
  struct Case {
    const char* what;
    std::string header_name;
    Bytes extra;
    std::string expected;
  };
  // It has two accented letters, while the header names in the two rejected-field cases have one,
  // so the decoded text reveals which source was used.
  const std::string cafe = "caf\xC3\xA9-\xC3\xA9.txt";
  // In the fallback cases byte 0x82 is é in code page 437. For "caf\xC3\x28" the byte 28 cannot
  // continue the lead C3, so the name is not UTF-8 and C3 reads as the box character U+251C.
  const Case cases[] = {
      // The name as a system in code page 850 wrote it, with the field Info-ZIP adds.
      {"Unicode Path field", "caf\x82-\x82.txt", unicode_path("caf\x82-\x82.txt", cafe), cafe},
      {"field of another name", "caf\x82.txt", unicode_path("old name", cafe), "caf\xC3\xA9.txt"},
      {"field with a wrong CRC", "caf\x82.txt", unicode_path("caf\x82.txt", cafe, 1), "caf\xC3\xA9.txt"},
      {"unflagged valid UTF-8", cafe, {}, cafe},
      {"invalid UTF-8 is code page 437", "caf\xC3\x28", {}, "caf\xE2\x94\x9C("},
      {"plain ASCII", "a/b.txt", {}, "a/b.txt"},
  };
  for (const Case& c : cases) {
    FakeEntry e = FakeEntry::stored(c.header_name, "");
    e.central_extra = c.extra;
    const ZipArchive a = open_zip(make_zip({e}));
    EXPECT_EQ(a.entry(0).name, c.expected) << c.what;
  }
}

// A zip moved behind a prefix without its offsets being adjusted, as `cat stub a.zip` makes it.
TEST(ZipArchive, ZipBehindAStub) {
  const Bytes data = sample_text(3000);
  // Both forms matter, because the zip64 locator stores an offset of its own that the stub shifts
  // as well.
  for (const bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64);
    ZipOptions options;
    options.zip64_end = zip64;
    Bytes zip = make_zip({FakeEntry::with("a", data, 8, raw_deflate(data)), FakeEntry::stored("b", "stored")}, options);
    const std::string stub = "#!/bin/sh\necho this is a self-extractor\nexit 0\n";
    // After the insertion each offset stored in the archive is too small by the length of the
    // stub, and the reader has to find that difference itself.
    zip.insert(zip.begin(), stub.begin(), stub.end());
    const ZipArchive a = open_zip(zip);
    ASSERT_EQ(a.len(), 2u);
    EXPECT_EQ(read_entry(a, 0), std::string(data.begin(), data.end()));
    EXPECT_EQ(read_entry(a, 1), "stored");
    // Positions count from the start of the real file: the stub, then entry a with its 30-byte
    // header, one-letter name and data, then the header and one-letter name of b.
    EXPECT_EQ(a.data_start(1), stub.size() + 30 + 1 + a.entry(0).compressed_size() + 30 + 1);
  }
}

// A UTF-8 name that is not well formed keeps every good sequence and shows one replacement for each
// maximal broken prefix: a stray byte, a lead cut short, an overlong form, a surrogate.
TEST(ZipArchive, BrokenUtf8NamesGetOneReplacementPerBrokenPrefix) {
  const std::string r = "\xEF\xBF\xBD";
  // The literals that end in "b" are split because a hex escape takes as many hex digits as
  // follow, and b is one. Among the cases, E1 80 is a valid start cut short and costs one
  // replacement for two bytes, whereas in ED A0 80 the second byte already cannot follow, so each
  // of the three bytes gets its own.
  const struct {
    std::string bytes;
    std::string name;
  } cases[] = {
      {"a\xF0\x9F\x98\x80"
       "b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {"\x80\xBF", r + r},
      {"\xE1\x80x", r + "x"},
      {"\xF0\x9F\x98", r},
      {"\xC0\xAF", r + r},
      {"\xE0\x80\x80", r + r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const auto& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(platform::zip::decode_utf8_lossy({data, c.bytes.size()}), c.name) << c.bytes;
  }
}

TEST(ZipArchive, DosDatesAndExtendedTimestamps) {
  using platform::zip::dos_datetime_to_unix;
  // Year since 1980 from bit 9, month from bit 5, day below: 29 February 2024 packs as 44 << 9 | 2
  // << 5 | 29, which is 22621.
  const auto date = [](int y, int m, int d) { return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d); };
  // Seconds are stored in steps of two, so s2 = 29 means second 58.
  const auto time = [](int h, int mi, int s2) { return static_cast<std::uint16_t>(h << 11 | mi << 5 | s2); };
  EXPECT_EQ(dos_datetime_to_unix(date(1980, 1, 1), 0), 315532800u);
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 2, 29), time(23, 59, 29)), 1709251198u);
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 2, 29), time(23, 59, 30)), 1709251198u);  // second 60 reads as 58
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 2, 30), 0), std::nullopt);
  EXPECT_EQ(dos_datetime_to_unix(date(2023, 2, 29), 0), std::nullopt);
  // 2000 is divisible by 400 and so a leap year, despite being a century.
  EXPECT_EQ(dos_datetime_to_unix(date(2000, 2, 29), 0), 951782400u);
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 13, 1), 0), std::nullopt);
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 1, 0), 0), std::nullopt);
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 1, 1), time(24, 0, 0)), std::nullopt);
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 1, 1), time(0, 60, 0)), std::nullopt);
  // Step 31 would be second 62 and is refused, unlike step 30 above.
  EXPECT_EQ(dos_datetime_to_unix(date(2024, 1, 1), time(0, 0, 31)), std::nullopt);

  // An extended timestamp field: bit 0 of the flags announces the modification time, and the data
  // size is 5 with the time or 1 for the flags byte alone.
  const auto ut = [](std::uint8_t flags, std::optional<std::uint32_t> mtime) {
    Writer w;
    w.u16(0x5455), w.u16(mtime ? 5 : 1);
    w.out.push_back(flags);
    if (mtime) w.u32(*mtime);
    return w.out;
  };
  FakeEntry with_time = FakeEntry::stored("t", "");
  with_time.central_extra = ut(1, 1000);
  // Two fields of the same id stand one after the other in one extra block, and the later one must
  // win: 2000, not 1000.
  Bytes last = ut(1, 2000);
  with_time.central_extra.insert(with_time.central_extra.end(), last.begin(), last.end());
  FakeEntry last_without = FakeEntry::stored("u", "");
  last_without.central_extra = ut(1, 1000);
  // The later field counts even when it carries no time, so the 1000 before it must not come back
  // as a fallback.
  last = ut(0, std::nullopt);
  last_without.central_extra.insert(last_without.central_extra.end(), last.begin(), last.end());
  const ZipArchive a = open_zip(make_zip({with_time, last_without}));
  EXPECT_EQ(a.entry(0).extended_mtime(), 2000u);
  EXPECT_EQ(a.entry(1).extended_mtime(), std::nullopt);
}

// Each case damages a sound archive; opening it, or opening and reading every entry, must throw the
// container error.
TEST(ZipArchive, HostileArchivesEndWithAnError) {
  const Bytes data = sample_text(50000);
  using Entries = std::vector<FakeEntry>;
  // Builds new entries on each call, so the damage done for one case does not reach the next.
  const auto sound = [&] {
    return Entries{FakeEntry::with("a", data, 8, raw_deflate(data)),
                   FakeEntry::stored("b", std::string(data.begin(), data.end()))};
  };
  // The sound archive with its entries, or its bytes, damaged.
  const auto entries_with = [&](std::function<void(Entries&)> damage) {
    // The returned function runs later, in the loop at the end. `damage` is a parameter and must
    // be copied to outlive this call, while `sound` lives as long as the test and can be held by
    // reference.
    return [&sound, damage] {
      auto e = sound();
      damage(e);
      return make_zip(e);
    };
  };
  const auto bytes_with = [&](std::function<void(Bytes&)> damage) {
    return [&sound, damage] {
      // Here the archive is finished first and then altered, which leaves its offsets and sizes as
      // they were for the sound bytes.
      Bytes z = make_zip(sound());
      damage(z);
      return z;
    };
  };
  struct Case {
    const char* what;
    std::function<Bytes()> make;
  };
  const Case cases[] = {
      {"no end record", bytes_with([](Bytes& z) { z.resize(z.size() - 22); })},
      {"truncated file", bytes_with([](Bytes& z) { z.erase(z.begin() + 100, z.begin() + 40000); })},
      {"empty file", [] { return Bytes{}; }},
      {"more entries claimed than present",
       [&] {
         ZipOptions o;
         o.claimed_entries = 60000;
         return make_zip(sound(), o);
       }},
      {"damaged crc", entries_with([&](Entries& e) { e[0].crc32 ^= 1; })},
      {"stored size past the next header", entries_with([&](Entries& e) {
         // Both sizes are raised together so that they still agree; what is wrong is that a
         // gigabyte cannot lie in this small file.
         e[1].central_compressed_size = 1u << 30;
         e[1].uncompressed_size = 1u << 30;
       })},
      {"local offset past the entries", entries_with([&](Entries& e) { e[1].central_local_offset = 1u << 31; })},
      {"two entries on one local header", entries_with([&](Entries& e) { e[1].central_local_offset = 0; })},
      {"offset into the middle of data", entries_with([&](Entries& e) { e[1].central_local_offset = 200; })},
      {"deflate size claimed huge (bomb)", entries_with([&](Entries& e) {
         // A size of 2^40 does not fit the 32-bit header fields, so the entry has to be written as
         // zip64 to state it.
         e[0].zip64 = true;
         e[0].uncompressed_size = std::uint64_t{1} << 40;
       })},
      {"deflate size claimed short", entries_with([&](Entries& e) { e[0].uncompressed_size = 100; })},
      {"stored sizes differ", entries_with([&](Entries& e) { e[1].uncompressed_size -= 1; })},
      {"encrypted", entries_with([&](Entries& e) { e[0].flags |= 1; })},
      {"unknown method", entries_with([&](Entries& e) { e[0].method = 99; })},
      {"garbage deflate", entries_with([&](Entries& e) {
         for (auto& b : e[0].payload) b ^= 0x5A;
       })},
      {"damaged xz", entries_with([&](Entries& e) {
         e[0] = FakeEntry::with("a", data, 95, xz(data));
         e[0].payload[e[0].payload.size() / 2] ^= 0xFF;
       })},
      {"directory offset past the file", bytes_with([](Bytes& z) {
         // The directory offset takes bytes 16 to 19 of the 22-byte end record, so these are its
         // two low bytes.
         z[z.size() - 6] = 0xFF;
         z[z.size() - 5] = 0xFF;
       })},
      {"directory size understated", bytes_with([](Bytes& z) { z[z.size() - 10] -= 1; })},
      {"zip64 locator pointing nowhere",
       [&] {
         ZipOptions o;
         o.zip64_end = true;
         Bytes z = make_zip(sound(), o);
         // Counts back over the plain end record of 22 bytes and the locator of 20, which directly
         // precedes it.
         const std::size_t locator = z.size() - 22 - 20;
         // Bytes 8 to 15 of the locator hold the offset of the zip64 end record; filled with 7F
         // they point far beyond the file.
         for (int i = 8; i < 16; ++i) z[locator + i] = 0x7F;
         return z;
       }},
  };
  for (const Case& c : cases) {
    const Bytes zip = c.make();
    try {
      const ZipArchive a = open_zip(zip);
      for (std::size_t i = 0; i < a.len(); ++i) {
        // The returned position is not needed; the call is made for the error it may throw before
        // any data is read.
        a.data_start(i);
        read_entry(a, i);
      }
      // Reached only when opening and reading went through without an exception, which is the
      // failure here.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const velmor::Error& e) {
      // Setting ZIP_TEST_VERBOSE prints each message, to check by eye that a case fails for its
      // intended reason.
      if (std::getenv("ZIP_TEST_VERBOSE")) std::printf("%s: %s\n", c.what, e.what());
    }
  }
}

// An archive over several disks is refused at the end record that says so: the zip64 record where
// there is one (the plain record's own disk fields are then not read), else the plain record.
TEST(ZipArchive, MultiDiskArchivesAreRefusedAtTheirEndRecord) {
  const Bytes data = sample_text(1000);
  const std::vector<FakeEntry> entries = {FakeEntry::stored("a", std::string(data.begin(), data.end()))};
  constexpr std::size_t eocd_size = 22;
  // 98 bytes in all, so the zip64 end record begins 98 bytes before the end of the file.
  constexpr std::size_t zip64_tail = eocd_size + 20 + 56;  // record, locator, end record
  struct Case {
    const char* what;
    bool zip64;
    std::size_t from_end;                        // the damaged byte, counted back from the end of the file
    std::optional<std::size_t> record_from_end;  // the record the error names; none: the archive opens
  };
  // Subtracting a field's offset from the record's distance gives the byte to damage: the plain
  // disk number is at offset 4, hence 18 from the end, and the zip64 one at offset 16, hence 82.
  const Case cases[] = {
      {"disk", false, eocd_size - 4, eocd_size},
      {"disk with the directory", false, eocd_size - 6, eocd_size},
      {"entries on this disk", false, eocd_size - 8, eocd_size},
      {"zip64 disk", true, zip64_tail - 16, zip64_tail},
      {"zip64 disk with the directory", true, zip64_tail - 20, zip64_tail},
      {"zip64 entries on this disk", true, zip64_tail - 24, zip64_tail},
      {"plain disk beside a zip64 record", true, eocd_size - 4, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipOptions o;
    o.zip64_end = c.zip64;
    Bytes z = make_zip(entries, o);
    // Adding one makes a disk number name another disk, or the count for this disk disagree with
    // the total.
    z[z.size() - c.from_end] += 1;
    try {
      const ZipArchive a = open_zip(z);
      EXPECT_FALSE(c.record_from_end) << "accepted";
      EXPECT_EQ(read_entry(a, 0), std::string(data.begin(), data.end()));
    } catch (const velmor::Error& err) {
      // Fails when the case expected the archive to open, and also guards the dereference of the
      // optional further down.
      ASSERT_TRUE(c.record_from_end) << err.debug();
      const auto* format = std::get_if<velmor::bases::types::error::FormatError>(&err.kind());
      ASSERT_NE(format, nullptr) << err.debug();
      EXPECT_EQ(format->what, "zip: multi-disk zip archives are not read");
      // The error must give the start of the record itself, not of the damaged field: the file
      // size less 22 or 98.
      EXPECT_EQ(format->where_, z.size() - *c.record_from_end);
    }
  }
}

TEST(ZipArchive, ErrorKinds) {
  // Damaged data is of kind Io, a damaged structure of kind Format.
  const Bytes data = sample_text(1000);
  auto e = FakeEntry::with("a", data, 8, raw_deflate(data));
  e.crc32 ^= 1;
  // Opening stays outside the try, since a wrong CRC is expected to surface only once the entry is
  // read.
  const ZipArchive a = open_zip(make_zip({e}));
  try {
    read_entry(a, 0);
    FAIL();
  } catch (const velmor::Error& err) {
    EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::IoError>(err.kind())) << err.debug();
    EXPECT_NE(err.debug().find("CRC-32 mismatch"), std::string::npos);
  }
  // A damaged stream names the entry and its method.
  auto garbage = FakeEntry::with("x.txt", data, 8, raw_deflate(data));
  for (auto& b : garbage.payload) b ^= 0x5A;
  try {
    read_entry(open_zip(make_zip({garbage})), 0);
    FAIL();
  } catch (const velmor::Error& err) {
    EXPECT_NE(err.debug().find("entry x.txt: damaged deflate data"), std::string::npos) << err.debug();
  }
  try {
    // A hundred zero bytes contain no end record signature, so opening alone must fail, with the
    // structural kind of error.
    open_zip(Bytes(100, 0));
    FAIL();
  } catch (const velmor::Error& err) {
    EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::FormatError>(err.kind())) << err.debug();
  }
}

}  // namespace
