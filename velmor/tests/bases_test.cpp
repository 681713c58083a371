// Base types, the serializer with its CRC-32, and the container error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "velmor/bases/blake3.hpp"
#include "velmor/bases/crc32.hpp"
#include "velmor/bases/log.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace {

using namespace velmor::bases::types;
using velmor::Error;
using velmor::bases::write::private_::MemoryOutStream;
using velmor::bases::write::private_::Serializer;
using Buf = std::vector<std::uint8_t>;

// Copies the characters without a terminating zero, so "abc" gives three bytes.
Buf bytes_of(std::string_view text) { return Buf(text.begin(), text.end()); }

TEST(NeededBytes, SmallestWidthThatHoldsTheValue) {
  // The pairs sit on both sides of a width boundary, such as 255 and 256. Zero still needs one
  // byte.
  const std::pair<std::uint64_t, unsigned> cases[] = {
      {0, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}, {(1ull << 56) - 1, 7}, {1ull << 56, 8}, {~0ull, 8},
  };
  for (auto [value, width] : cases) EXPECT_EQ(byte_count(needed_bytes(value)), width) << value;
}

TEST(ByteSize, RefusesWidthsOutsideOneToEight) {
  // These are the nearest values outside the valid range on either side.
  for (unsigned bad : {0u, 9u}) {
    try {
      byte_size_from(bad);
      // Reached only if the call above returns instead of throwing.
      FAIL() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.display(), "Unknown error : Not a valid size of ByteSize");
    }
  }
  EXPECT_EQ(byte_size_from(3), ByteSize::U3);
}

TEST(Serializer, SizedIntegersAreLittleEndianTwosComplement) {
  struct Case {
    std::function<void(Serializer&)> write;
    Buf expected;
  };
  // 258 is 0x0102, so its low byte 0x02 comes first; a third byte only adds a zero. In two bytes
  // -129 is 0xFF7F, written 7F FF. The sized offset puts 37 in the low two bytes and 0x1000 in the
  // six above.
  const Case cases[] = {
      {[](Serializer& s) { s.write_usized(258, ByteSize::U2); }, {0x02, 0x01}},
      {[](Serializer& s) { s.write_usized(258, ByteSize::U3); }, {0x02, 0x01, 0x00}},
      {[](Serializer& s) { s.write_isized(-1, ByteSize::U3); }, {0xFF, 0xFF, 0xFF}},
      {[](Serializer& s) { s.write_isized(-129, ByteSize::U2); }, {0x7F, 0xFF}},
      {[](Serializer& s) {
         velmor::bases::write::private_::serialize_sized_offset(s, SizedOffset{37, 0x1000});
       },
       {0x25, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    // Passing false leaves the checksum out, so close() returns just the bytes written.
    Serializer ser(false);
    c.write(ser);
    EXPECT_EQ(std::move(ser).close(), c.expected);
  }
}

TEST(Serializer, PaddedStringsFillTheirField) {
  Serializer empty(false);
  // The total is one length byte plus the 213-byte field, and it stays the same for an empty
  // string.
  EXPECT_EQ(velmor::bases::write::private_::serialize_string_padded(empty, "", 213), 214u);
  EXPECT_EQ(std::move(empty).close(), Buf(214, 0));

  Serializer abc(false);
  velmor::bases::write::private_::serialize_string_padded(abc, "abc", 213);
  Buf expected = {3, 'a', 'b', 'c'};
  // The length byte and three letters take 4 bytes, so 210 zeros follow.
  expected.resize(214, 0);
  EXPECT_EQ(std::move(abc).close(), expected);

  Serializer too_long(false);
  // One byte more than the field holds must throw, not be cut short. The unpadded form fails at
  // 256, which a one-byte length cannot express.
  EXPECT_THROW(velmor::bases::write::private_::serialize_string_padded(too_long, std::string(214, 'x'), 213), Error);
  EXPECT_THROW(velmor::bases::write::private_::serialize_string(too_long, std::string(256, 'x')), Error);
}

TEST(SizedOffset, RefusesValuesThatDoNotFit) {
  // The size has 16 bits and the offset 48, and each is tested one past its largest value. Both at
  // their maximum fill all 64 bits, which shows that the fields neither overlap nor leave a gap.
  EXPECT_THROW((SizedOffset{65536, 0}.to_u64()), Error);
  EXPECT_THROW((SizedOffset{0, 1ull << 48}.to_u64()), Error);
  EXPECT_EQ((SizedOffset{65535, (1ull << 48) - 1}.to_u64()), ~0ull);
  // The low 16 bits, 0x0025, are the size; shifting them out leaves 0x1000 as the offset.
  EXPECT_EQ(SizedOffset::from_u64(0x1000'0025), (SizedOffset{0x25, 0x1000}));
}

TEST(Crc32, KnownVectors) {
  // Empty input shows the starting value as it is, with no final inversion.
  EXPECT_EQ(velmor::bases::crc::crc32({}), 0xFFFFFFFFu);
  EXPECT_EQ(velmor::bases::crc::crc32(bytes_of("abc")), 0xD3D19F6Du);
  EXPECT_EQ(velmor::bases::crc::crc32(bytes_of("123456789")), 0xFABBF0EAu);
  // A block followed by its big-endian CRC has residue 0.
  Serializer ser(true);
  // Passing true makes close() append the checksum, so the CRC here runs over the text and its own
  // CRC.
  ser.write_data(std::string_view("123456789"));
  EXPECT_EQ(velmor::bases::crc::crc32(std::move(ser).close()), 0u);
}

TEST(OutStream, WriteSerializerAppendsTheCrcAndCountsWithoutIt) {
  MemoryOutStream out;
  // An empty block returns 0 although its four checksum bytes are written, so the returned count
  // is not the growth of the stream.
  EXPECT_EQ(out.write_serializer(Serializer(true)), 0u);
  EXPECT_EQ(out.data(), (Buf{0xFF, 0xFF, 0xFF, 0xFF}));

  Serializer abc(true);
  abc.write_data(std::string_view("abc"));
  EXPECT_EQ(out.write_serializer(std::move(abc)), 3u);
  // The second block follows the first one's checksum, and its own CRC covers only "abc".
  EXPECT_EQ(out.data(), (Buf{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0xD3, 0xD1, 0x9F, 0x6D}));
}

// The same hash whole and read in pieces smaller than the input.
TEST(Blake3, KnownVector) {
  const auto hex = [](const velmor::bases::blake3::Hash& hash) {
    std::string out;
    // The high half of each byte goes first, giving two digits per byte.
    for (auto b : hash) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
  };
  const std::array<std::uint8_t, 3> abc{'a', 'b', 'c'};
  const std::span<const std::uint8_t> input(abc);
  EXPECT_EQ(hex(velmor::bases::blake3::hash(input)),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  std::size_t at = 0;
  // The callback returns how many bytes it copied and moves at forward. With room for two bytes it
  // yields 2, then 1, then 0 at the end of input.
  const auto read = [&](std::span<std::uint8_t> buffer) {
    const std::size_t n = std::min(buffer.size(), input.size() - at);
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
    at += n;
    return n;
  };
  EXPECT_EQ(hex(velmor::bases::blake3::hash_read(read, 2)),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(Error, DisplayAndDebugTexts) {
  using namespace velmor::bases::types::error;
  struct Case {
    Error error;
    std::string display;
    std::string debug;
  };
  // The offset shows up only where one was given. Debug texts escape inner quotes while display
  // texts leave them alone. An empty display string marks a case whose text is checked separately
  // below.
  const Case cases[] = {
      {Error::format("Invalid pack kind 120", 4), "Velmor format error Invalid pack kind 120 at offset Offset : 4",
       "Kind: Format(FormatError { what: \"Invalid pack kind 120\", where_: Some(Offset(4)) })\n"},
      {Error::format("Invalid pack kind 120"), "Velmor format error Invalid pack kind 120",
       "Kind: Format(FormatError { what: \"Invalid pack kind 120\", where_: None })\n"},
      {Error::utf8_decoding(), "Velmor format error Utf8DecodingError",
       "Kind: Format(FormatError { what: \"Utf8DecodingError\", where_: None })\n"},
      {Error(ErrorKind(NotAVmr{})), "This is not a Velmor archive", "Kind: NotAVmr\n"},
      {Error(ErrorKind(Arg{})), "Invalid argument", "Kind: Arg\n"},
      {Error::other("a \"b\""), "Unknown error : a \"b\"", "Kind: Other(\"a \\\"b\\\"\")\n"},
      {Error::other_static("a \"b\""), "Unknown error : a \"b\"", "Kind: OtherStatic(\"a \\\"b\\\"\")\n"},
      {Error(ErrorKind(OtherError{"boom", "Boom"})), "Other error : boom", "Kind: OtherError(Boom)\n"},
      {Error(ErrorKind(VersionError{0, 1})), "", "Kind: Version(0, 1)\n"},
      {Error::io_errno(2), "IO Error No such file or directory (os error 2)",
       "Kind: Io(IoError { code: 2, message: \"No such file or directory (os error 2)\" })\n"},
  };
  for (const auto& c : cases) {
    // The version error is the one case skipped here, as its display text spans several lines.
    if (!c.display.empty()) {
      EXPECT_EQ(c.error.display(), c.display);
    }
    EXPECT_EQ(c.error.debug(), c.debug);
  }
  const std::string version = Error(ErrorKind(VersionError{0, 1})).display();
  // The first line is compared exactly and the advice only searched for, so text after it may
  // change without failing the test.
  EXPECT_EQ(version.substr(0, version.find('\n')), "Velmor version error. Found (0,1)");
  EXPECT_NE(version.find("\nVelmor specification is still unstable and compatibility is not guarenteed yet.\n"
                         "Open this container with a older version of your tool.\n"),
            std::string::npos);
  // The message must not end in a newline, even though it contains several.
  EXPECT_NE(version.back(), '\n');
}

TEST(Late, HoldsItsValueOnceSet) {
  Late<SizedOffset> late;
  EXPECT_FALSE(late.is_set());
  late.set(SizedOffset{1, 2});
  EXPECT_EQ(late.get(), (SizedOffset{1, 2}));
  // Reading an unset value ends the process instead of throwing, so this needs a death test, which
  // runs the statement in a child process.
  EXPECT_DEATH(Late<int>().get(), "late value");
}

TEST(Word, ConstantAndComputed) {
  SyncCell cell{3};
  Word<EntryIdx> constant(EntryIdx(7));
  // Capturing the cell by reference lets the later set show through. The word runs the function
  // again on each get(), so it gives 3 first and 9 afterwards.
  Word<EntryIdx> computed([&cell] { return SyncType<EntryIdx>::to_self(cell); });
  EXPECT_EQ(constant.get(), EntryIdx(7));
  EXPECT_EQ(computed.get(), EntryIdx(3));
  SyncType<EntryIdx>::set(cell, EntryIdx(9));
  EXPECT_EQ(computed.get(), EntryIdx(9));
}

}  // namespace

namespace {

// The sink below is a plain function with no captures, so it reaches the test's vector through
// this pointer.
std::vector<std::string>* seen_records = nullptr;
void remember(velmor::bases::log::Level, std::string_view target, std::string_view text) {
  // The pointer is not tested, so it must be set before the sink is installed.
  seen_records->push_back(std::string(target) + ": " + std::string(text));
}

TEST(Log, RecordsReachAnInstalledSinkAndCostNothingWithout) {
  int made = 0;
  // This must run before set_sink(): without a sink the callable is not invoked, and made stays 0.
  velmor::bases::log::record(velmor::bases::log::Level::Info, "t", [&] {
    ++made;
    return std::string("x");
  });
  EXPECT_EQ(made, 0);
  std::vector<std::string> seen;
  // Set ahead of the sink, since a record could otherwise arrive while the pointer is still null.
  seen_records = &seen;
  velmor::bases::log::set_sink(remember);
  velmor::bases::log::record(velmor::bases::log::Level::Warn, "velmor::bases::io::file", "text");
  velmor::bases::log::record(velmor::bases::log::Level::Info, "t", [&] {
    ++made;
    return std::string("made");
  });
  // The sink is removed before seen goes out of scope; a later record would otherwise write
  // through a dangling pointer.
  velmor::bases::log::set_sink(nullptr);
  // Of the two callables only the second ran, once, and the records arrive in the order they were
  // made.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"velmor::bases::io::file: text", "t: made"}));
}

}  // namespace
