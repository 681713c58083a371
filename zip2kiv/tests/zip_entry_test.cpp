// The rules that turn a zip entry into an archive entry: names, modes, times.
#include <gtest/gtest.h>

#include "zip_entry.hpp"

namespace {

using zip2kiv::EntryPath;

// Empty and "." components vanish, while ".." stays in the path as a component. A name that would
// climb above its start is Invalid: "a/../../x" goes one level down, then two up. One that ends
// level with its start, as "a/.." does, is Skip.
TEST(Zip2kivEntry, NameRules) {
  struct Case {
    std::string name;
    EntryPath::Status status;
    std::string path;
  };
  // The explicit length 3 keeps the embedded NUL in the string; without it the name would end at
  // "a" and pass as Ok.
  const Case cases[] = {
      {"a/b/c.txt", EntryPath::Status::Ok, "a/b/c.txt"},
      {"dir/", EntryPath::Status::Ok, "dir"},
      {"a//b///", EntryPath::Status::Ok, "a/b"},
      {"./a/./b", EntryPath::Status::Ok, "a/b"},
      {"a/../x", EntryPath::Status::Ok, "a/../x"},  // x inside a directory ".." inside a
      {"dir\\", EntryPath::Status::Ok, "dir\\"},    // a backslash is an ordinary character
      {"a\\..\\..\\x", EntryPath::Status::Ok, "a\\..\\..\\x"},
      {"../x", EntryPath::Status::Invalid, ""},
      {"a/../../x", EntryPath::Status::Invalid, ""},
      {"/x", EntryPath::Status::Invalid, ""},
      {std::string("a\0b", 3), EntryPath::Status::Invalid, ""},
      {"./", EntryPath::Status::Skip, ""},
      {"", EntryPath::Status::Skip, ""},
      {"a/..", EntryPath::Status::Skip, ""},
  };
  // The path is compared for each status, so Invalid and Skip must also leave it empty.
  for (const Case& c : cases) {
    const EntryPath p = zip2kiv::entry_path(c.name);
    EXPECT_EQ(p.status, c.status) << c.name;
    EXPECT_EQ(p.path, c.path) << c.name;
  }
}

// The high byte of `made_by` is the host system (3 is Unix, 0 is MS-DOS). It decides how
// `attributes` is read: a Unix mode in the upper 16 bits, or MS-DOS flags in the low byte.
platform::zip::Entry entry(std::uint16_t made_by, std::uint32_t attributes) {
  platform::zip::Entry e;
  e.name = "x";
  e.header.version_made_by = made_by;
  e.header.external_attributes = attributes;
  return e;
}

TEST(Zip2kivEntry, ModeFallsBack644ForFiles755ForDirectories) {
  // Zero attributes carry no mode even from a Unix host, so the fallback applies, without file
  // type bits.
  EXPECT_EQ(zip2kiv::entry_mode(entry(3 << 8, 0)), 0644u);
  EXPECT_EQ(zip2kiv::entry_mode(entry(19 << 8, 0100755u << 16)), 0644u);  // a host other than Unix or MS-DOS
  EXPECT_EQ(zip2kiv::entry_mode(entry(3 << 8, 0100750u << 16)), 0100750u);
  EXPECT_EQ(zip2kiv::entry_mode(entry(0, 0x20)), 0100664u);
  platform::zip::Entry dir = entry(0, 0);  // as jar writes them
  dir.name = "META-INF/";
  EXPECT_EQ(zip2kiv::entry_mode(dir), 0755u);
  // 0x10 is the MS-DOS directory flag; with it set the mode gains the directory type bits and
  // group write.
  dir.header.external_attributes = 0x10;
  EXPECT_EQ(zip2kiv::entry_mode(dir), 040775u);
}

TEST(Zip2kivEntry, MtimeFromExtendedTimestampElseDosElseZero) {
  platform::zip::Entry e = entry(3 << 8, 0);
  // A DOS date packs years since 1980 from bit 9, the month from bit 5 and the day below, so 44 is
  // 2024. A day missing from the calendar gives 0.
  e.header.dos_date = (44 << 9) | (2 << 5) | 30;  // 2024-02-30
  EXPECT_EQ(zip2kiv::entry_mtime(e), 0u);
  e.header.dos_date = (44 << 9) | (2 << 5) | 29;
  EXPECT_EQ(zip2kiv::entry_mtime(e), 1709164800u);
  // Little-endian fields: tag 0x5455, size 5, flags 1 (modification time present), then the
  // seconds. The valid DOS date is still set, so this shows which one wins.
  e.header.extra = {0x55, 0x54, 5, 0, 1, 0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(zip2kiv::entry_mtime(e), 0x40302010u);
}

}  // namespace
