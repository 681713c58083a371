/*
 * Pins how command-line texts for compression and concat mode become creator settings, and how
 * their errors and help read. The compression tests give texts to compression_arg_parser and check
 * the setting it returns or the InvalidCompression it throws. That error, together with the text
 * that caused it, is then what compression_tips works from. The concat mode tests follow the flags
 * in the order a program would: declared on a builder, read back through a lookup by id, converted
 * to the creator's enum. Many messages are compared whole, so rewording one means changing the
 * tables here.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "velmor/cmd_utils/compression.hpp"
#include "velmor/cmd_utils/concat_mode.hpp"

namespace {

using velmor::cmd_utils::compression_arg_parser;
using velmor::cmd_utils::InvalidCompression;
using velmor::creator::Compression;

// Either the parsed setting or the error's message.
using Outcome = std::variant<Compression, std::string>;

// Turns the thrown error into a value, so that one table can hold accepted and refused texts side
// by side. An exception of another type is not caught and fails the test.
Outcome parse(const std::string& text) {
  try {
    return compression_arg_parser(text);
  } catch (const InvalidCompression& e) {
    // Copied into a string because what() points into the exception, which is gone once the
    // handler ends.
    return std::string(e.what());
  }
}

// The prefixes that what() puts before the detail: "lz4=16" gives this one followed by "number too
// large to fit in target type".
const std::string invalid_level_error = "Invalid compression level: ";
const std::string algo = "Invalid compression algorithm: ";

// The text is split at the first '=', so "zstd=5=6" has the level "5=6", which is no number.
// Without '=' the algorithm's default level applies, while an empty level after '=' is an error,
// except for none, which ignores whatever follows. A minus sign is an invalid digit for lz4 and
// lzma, even in "-0", but zstd takes negative levels, so there "-23" is too small instead.
TEST(CmdUtilsCompression, ParsesAndRefusesEachForm) {
  const struct {
    std::string text;
    Outcome expected;
  } cases[] = {
      {"zstd", Compression::zstd(5)},
      {"lz4", Compression::lz4(3)},
      {"lzma", Compression::lzma(9)},
      {"none", Compression::none()},
      {"ZSTD=19", Compression::zstd(19)},
      {"Zstd=19", Compression::zstd(19)},
      {"zstd=-22", Compression::zstd(-22)},
      {"zstd=+7", Compression::zstd(7)},
      {"zstd=0", Compression::zstd(0)},
      {"lz4=15", Compression::lz4(15)},
      {"lz4=+0", Compression::lz4(0)},
      {"lzma=0", Compression::lzma(0)},
      {"none=3", Compression::none()},
      {"none=abc", Compression::none()},
      {"NONE=", Compression::none()},
      {"lz4=16", invalid_level_error + "number too large to fit in target type"},
      {"lzma=10", invalid_level_error + "number too large to fit in target type"},
      {"zstd=23", invalid_level_error + "number too large to fit in target type"},
      {"lz4=4294967296", invalid_level_error + "number too large to fit in target type"},
      {"zstd=99999999999999999999999", invalid_level_error + "number too large to fit in target type"},
      {"zstd=-23", invalid_level_error + "number too small to fit in target type"},
      {"zstd=-99999999999999999999999", invalid_level_error + "number too small to fit in target type"},
      {"zstd=", invalid_level_error + "cannot parse integer from empty string"},
      {"lz4=", invalid_level_error + "cannot parse integer from empty string"},
      {"zstd=5=6", invalid_level_error + "invalid digit found in string"},
      {"zstd= 5", invalid_level_error + "invalid digit found in string"},
      {"zstd=5 ", invalid_level_error + "invalid digit found in string"},
      {"zstd=+", invalid_level_error + "invalid digit found in string"},
      {"zstd=-", invalid_level_error + "invalid digit found in string"},
      {"zstd=+-1", invalid_level_error + "invalid digit found in string"},
      {"lz4=-1", invalid_level_error + "invalid digit found in string"},
      {"lzma=-0", invalid_level_error + "invalid digit found in string"},
      {"zstd=0x5", invalid_level_error + "invalid digit found in string"},
      {"Brotli=3", algo + "brotli"},
      {"", algo},
      {"=5", algo},
      {" zstd", algo + " zstd"},
      {"ZSTD\xC3\x89", algo + "zstd\xC3\x89"},  // only ASCII letters are lower-cased
  };
  // Variants are equal only when they hold the same alternative, so a setting can't pass for a
  // message.
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

// Checks the parts of the error that what() joins together. The algorithm name is reported in
// lower case, so "Gzip=1" shows up as "gzip".
TEST(CmdUtilsCompression, ErrorKindTextAndDebug) {
  const struct {
    const char* text;
    InvalidCompression::Kind kind;
    const char* error_text;  // not checked when null
    const char* debug;
  } cases[] = {
      {"LZ4=99", InvalidCompression::Kind::Level, "number too large to fit in target type",
       "Level(number too large to fit in target type)"},
      {"Gzip=1", InvalidCompression::Kind::Algorithm, nullptr, "Algorithm(gzip)"},
  };
  for (const auto& c : cases) {
    try {
      compression_arg_parser(c.text);
      // Reached only when nothing was thrown. Without it an accepted text would pass the test
      // unnoticed.
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const InvalidCompression& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.text;
      if (c.error_text) {
        EXPECT_EQ(e.text(), c.error_text) << c.text;
      }
      EXPECT_EQ(e.debug(), c.debug) << c.text;
    }
  }
}

// The five lines are the title and one for each of the four algorithms. They are compared exactly,
// but the footer only by its key phrases, so its wording can change freely.
TEST(CmdUtilsCompression, ListsFiveLinesThenHowToGiveALevel) {
  std::ostringstream out;
  velmor::cmd_utils::list_compressions(out);
  const std::string list =
      "Available compressions :\n - None\n - lz4 (level 0->15)\n - lzma (level 0->9)\n"
      " - zstd (level -22->22)\n";
  // Stops here on a mismatch, since the substr below throws when the output is shorter than the
  // list.
  ASSERT_EQ(out.str().substr(0, list.size()), list);
  const std::string footer = out.str().substr(list.size());
  // The list already ends its last line, so this second newline makes an empty line before the
  // footer.
  EXPECT_EQ(footer.front(), '\n');
  for (const char* part : {"ALGO=LEVEL", "zstd=19", "none takes no level"}) {
    EXPECT_NE(footer.find(part), std::string::npos) << part;
  }
}

// A tip depends on both the text and its error: "zstd:19" is refused as an unknown algorithm, yet
// the tip recognises the colon and shows the form with '='. Only a fragment of each tip is
// checked.
TEST(CmdUtilsCompression, TipsForMistypedTexts) {
  const struct {
    std::string text;
    std::string tip;
  } cases[] = {
      {"=zstd", "write '-c zstd' or '--compression=zstd'"},
      {"=", "none, lz4, lzma and zstd"},
      {"zstd:19", "write 'zstd=19'"},
      {"LZ4:3", "write 'lz4=3'"},
      {"none:3", "none takes no level"},
      {"brotli", "none, lz4, lzma and zstd"},
      {"lz4=16", "from 0 to 15"},
      {"zstd=-23", "from -22 to 22"},
  };
  for (const auto& c : cases) {
    try {
      velmor::cmd_utils::compression_arg_parser(c.text);
      ADD_FAILURE() << c.text << " accepted";
    } catch (const InvalidCompression& e) {
      EXPECT_NE(velmor::cmd_utils::compression_tips(c.text, e).find(c.tip), std::string::npos) << c.text;
    }
  }
}

using velmor::cmd_utils::ConcatMode;
namespace bc = velmor::creator::basic_creator;

// Records what augment_args declares, through the builder calls it relies on.
struct RecordingCommand {
  std::vector<std::string> flag_lines;
  std::vector<std::string> group_ids;
  std::string group_name;
  // These two start as the opposite of what the test expects, so a group that is never declared
  // can't pass.
  bool multiple = true;
  bool required = true;
  std::string about_text;
  // Starts with a value so that an explicit long_about(nullopt) can be told from no call at all.
  std::optional<std::string> long_about_text = "unset";

  // Joins the five parts with '|' in parameter order, so that a whole flag compares as one string
  // and a swapped argument shows.
  void flag(std::string id, std::string long_name, std::string value_name, std::string help, std::string heading) {
    flag_lines.push_back(id + "|" + long_name + "|" + value_name + "|" + help + "|" + heading);
  }
  void exclusive_group(std::string name, std::vector<std::string> ids, bool m, bool r) {
    group_name = std::move(name);
    group_ids = std::move(ids);
    multiple = m;
    required = r;
  }
  void about(std::string text) { about_text = std::move(text); }
  void long_about(std::optional<std::string> text) { long_about_text = std::move(text); }
};

TEST(CmdUtilsConcatMode, DeclaresTheGroup) {
  RecordingCommand cmd;
  ConcatMode::augment_args(cmd);
  // Compared as a vector, so the order of declaration counts too.
  EXPECT_EQ(cmd.flag_lines, (std::vector<std::string>{
                                "one_file|one-file|ONE_FILE|Create only one file (default)|Advanced options",
                                "two_files|two-files|TWO_FILES|Create two files (a content pack and other)|"
                                "Advanced options",
                                "multiple_files|multiple-files|MULTIPLE_FILES|Create mulitples files (one per "
                                "pack)|Advanced options",
                            }));
  EXPECT_EQ(cmd.group_name, "ConcatMode");
  EXPECT_EQ(cmd.group_ids, (std::vector<std::string>{"one_file", "two_files", "multiple_files"}));
  EXPECT_FALSE(cmd.multiple);
  EXPECT_FALSE(cmd.required);
  EXPECT_EQ(cmd.about_text, "Parse different flags to select the concat mode");
  EXPECT_EQ(cmd.long_about_text, std::nullopt);
}

TEST(CmdUtilsConcatMode, ReadsBackAndConverts) {
  // The transparent std::less<> lets find take the string_view that the lookup receives, without
  // building a string.
  const std::map<std::string, bool, std::less<>> given{
      {"one_file", false}, {"two_files", false}, {"multiple_files", true}};
  // Three answers are possible: true for a flag that was given, false for one that was not, and
  // nullopt for an id the parser doesn't know.
  const auto lookup = [&](std::string_view id) -> std::optional<bool> {
    const auto it = given.find(id);
    if (it == given.end()) return std::nullopt;
    return it->second;
  };
  const ConcatMode mode = ConcatMode::from_arg_matches_mut(lookup);
  EXPECT_TRUE(mode.multiple_files);
  EXPECT_EQ(velmor::cmd_utils::to_basic_concat_mode(mode), bc::ConcatMode::MultipleFiles);

  // The first set flag decides.
  EXPECT_EQ(velmor::cmd_utils::to_basic_concat_mode({true, true, true}), bc::ConcatMode::OneFile);
  // The braces fill one_file, two_files and multiple_files in that order, so here two_files is the
  // first one set.
  EXPECT_EQ(velmor::cmd_utils::to_basic_concat_mode({false, true, true}), bc::ConcatMode::TwoFiles);
}

// A flag that is merely not given reads as false and is fine. Only nullopt is an error, and it
// names the id, with its underscore, rather than the long option.
TEST(CmdUtilsConcatMode, RefusesAMissingFlag) {
  const auto lookup = [](std::string_view id) -> std::optional<bool> {
    if (id == "two_files") return std::nullopt;
    return false;
  };
  try {
    ConcatMode::from_arg_matches_mut(lookup);
    FAIL() << "accepted";
  } catch (const velmor::cmd_utils::MissingArgument& e) {
    EXPECT_STREQ(e.what(), "The following required argument was not provided: two_files");
  }
}

// ConcatMode{} has no flag set, which must end the process with this text on stderr instead of
// picking a default. The suite's name ends in DeathTest so that googletest runs it before the
// ordinary suites.
TEST(CmdUtilsConcatModeDeathTest, ConvertingNoFlagIsAnInternalFailure) {
  EXPECT_DEATH(velmor::cmd_utils::to_basic_concat_mode(ConcatMode{}), "no flag set");
}

}  // namespace
