// The archive name inferred from the input's, its quoted form, and the member path rules.
#include <gtest/gtest.h>

#include <stdexcept>

#include "output_name.hpp"
#include "tar_entry.hpp"
#include "velmor/bases/text.hpp"

namespace {

using tar2kiv::EntryPath;

// Endings are stripped before .kiv is added, and the result is refused when it equals the input.
// So "x.tar.kiv" loses both endings and becomes "x.kiv", while "x.kiv" would map to itself and
// yields no name. Only known endings go: "a.b.tar.zst" keeps "a.b".
TEST(Tar2kivOutputName, InferredFromTheInputName) {
  const struct {
    const char* input;
    std::optional<std::string> expected;
  } cases[] = {
      {"archive.tar.gz", "archive.kiv"},
      {"data.tgz", "data.kiv"},
      {"data", "data.kiv"},
      {"a.b.tar.zst", "a.b.kiv"},
      {".hidden", ".hidden.kiv"},
      {"x.tar.kiv", "x.kiv"},
      {"dir/sub/x.tar", "dir/sub/x.kiv"},
      {"/abs/x.tar.bz2", "/abs/x.kiv"},
      {"dir/x.tar/", "dir/x.kiv"},
      {"dir/x.tar/.", "dir/x.kiv"},
      // An address's archive lands in the current directory; the test is on the first component.
      {"https://example.org/dist/src.tar.xz", "src.kiv"},
      {"http:/example.org/a.tar", "a.kiv"},
      {"http:a.tar", "http:a.kiv"},
      {"httpx://example.org/a.tar", "httpx://example.org/a.kiv"},
      // No name to infer from.
      {"-", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"dir/..", std::nullopt},
      {"https://example.org/dist/..", std::nullopt},
      // The archive would replace its own input.
      {"x.kiv", std::nullopt},
      {"dir/x.kiv", std::nullopt},
      {"dir/x.kiv/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tar2kiv::infer_output_name(c.input), c.expected) << c.input;
}

TEST(Tar2kivOutputName, OutfileWinsAndMissingNamesAreRefused) {
  // This input alone gives no name, so success here shows that an explicit outfile is used even
  // where inference would fail.
  const auto given = tar2kiv::settle_output_name(std::string("x.kiv"), std::filesystem::path("out/y.kiv"));
  EXPECT_EQ(given.path, "out/y.kiv");
  EXPECT_FALSE(given.inferred);
  const auto inferred = tar2kiv::settle_output_name(std::string("a.tar"), std::nullopt);
  EXPECT_EQ(inferred.path, "a.kiv");
  EXPECT_TRUE(inferred.inferred);

  // No input, standard input and an input that would name itself must all end in the same message.
  for (const std::optional<std::string>& input :
       {std::optional<std::string>{}, std::optional<std::string>("-"), std::optional<std::string>("x.kiv")}) {
    try {
      tar2kiv::settle_output_name(input, std::nullopt);
      // Without this line a call that returns normally would pass unnoticed. It is non-fatal, so
      // the remaining inputs are still tried.
      ADD_FAILURE() << input.value_or("(none)");
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(),
                   "Cannot infer kiv name from input name. Please give a output filename with "
                   "`--outfile` option.");
    }
  }
}

TEST(Tar2kivOutputName, QuotedForm) {
  EXPECT_EQ(velmor::bases::text::quote("archive.kiv"), "\"archive.kiv\"");
  EXPECT_EQ(velmor::bases::text::quote("a\"b\\c\n\t\x01"), R"("a\"b\\c\n\t\u{1}")");
  // The valid pair C3 A9 stays as it is. FF never occurs in UTF-8 and the last C3 lacks its
  // continuation byte, so each is escaped singly as a byte.
  EXPECT_EQ(velmor::bases::text::quote("caf\xc3\xa9 \xff\xc3.kiv"), "\"caf\xc3\xa9 \\xFF\\xC3.kiv\"");
  // C2 85 is well-formed and decodes to 2 * 64 + 5 = 0x85, a control character, so one code point
  // is escaped rather than two bytes.
  EXPECT_EQ(velmor::bases::text::quote("\xc2\x85"), R"("\u{85}")");
}

// Empty and "." components are dropped, but ".." is kept unresolved: "x/../y" stays whole, while a
// path ending in ".." is skipped.
TEST(Tar2kivPathRules, MemberPathsBecomeEntryPaths) {
  const struct {
    // A std::string with an explicit length keeps embedded NULs; a C string would cut "a\0b" to
    // "a", which is Ok.
    std::string member;
    // A NUL outranks an absolute path: "/a\0" expects HoldsNul.
    EntryPath::Status status;
    std::string path;
  } cases[] = {
      {"a", EntryPath::Status::Ok, "a"},
      {"./a", EntryPath::Status::Ok, "a"},
      {".//a/", EntryPath::Status::Ok, "a"},
      {"a//b/./c/", EntryPath::Status::Ok, "a/b/c"},
      {"x/../y", EntryPath::Status::Ok, "x/../y"},
      {"../y", EntryPath::Status::Ok, "../y"},
      {"caf\xc3\xa9/f", EntryPath::Status::Ok, "caf\xc3\xa9/f"},
      {".", EntryPath::Status::Skip, ""},
      {"./", EntryPath::Status::Skip, ""},
      {"", EntryPath::Status::Skip, ""},
      {"a/..", EntryPath::Status::Skip, ""},
      {"..", EntryPath::Status::Skip, ""},
      {"/etc/passwd", EntryPath::Status::Absolute, ""},
      {"a/\xff/b", EntryPath::Status::NotUtf8, ""},
      {"a/\xed\xa0\x80", EntryPath::Status::NotUtf8, ""},  // a surrogate
      {"a/\xc0\xaf", EntryPath::Status::NotUtf8, ""},      // an overlong "/"
      {std::string("a\0b", 3), EntryPath::Status::HoldsNul, ""},
      {std::string("/a\0", 3), EntryPath::Status::HoldsNul, ""},
  };
  for (const auto& c : cases) {
    const EntryPath p = tar2kiv::entry_path(c.member);
    EXPECT_EQ(p.status, c.status) << c.member;
    // The path must be empty for every status but Ok.
    EXPECT_EQ(p.path, c.path) << c.member;
  }
}

}  // namespace
