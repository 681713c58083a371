/*
 * Tests the command line and the error report of the converter. The option tests send argument
 * lists through parse() and compare the resulting fields, or search the help text. The report
 * tests build nested exceptions, mostly with throw_chain(), and compare the text that rendered()
 * gets from the exception it catches.
 */
#include "cli.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "convert/error_report.hpp"

namespace {

using Cli = convert::ConverterOptions;
namespace bc = velmor::creator::basic_creator;

Cli parse(const std::vector<std::string>& args) {
  auto r = platform::cli::try_parse(Cli::command(tar2kiv::program()), args);
  if (auto* f = std::get_if<platform::cli::Finished>(&r)) {
    // Marks the test as failed but lets it run on with default options, so the parser's own
    // message is reported next to the checks that then fail.
    ADD_FAILURE() << "parse ended with " << f->status << ": " << f->err;
    return {};
  }
  return Cli::from_arg_matches(tar2kiv::program(), std::get<platform::cli::Matches>(r));
}

TEST(Tar2kivCli, ReadsEveryField) {
  const Cli none = parse({});
  EXPECT_EQ(none.input, std::nullopt);
  EXPECT_EQ(none.outfile, std::nullopt);
  EXPECT_EQ(none.concat_mode, std::nullopt);
  // The option itself stays unset, and the default appears only in the resolved mode.
  EXPECT_EQ(none.creator_concat_mode(), bc::ConcatMode::OneFile);
  // The help shows this default as plain "zstd"; without a level it means 5.
  EXPECT_EQ(none.compression, velmor::creator::Compression::zstd(5));
  EXPECT_EQ(none.mode(), Cli::Mode::Convert);

  // The values differ from the defaults, so an option that was parsed but not stored would be
  // noticed.
  const Cli all = parse({"in.tar.gz", "-o", "out.kiv", "--two-files", "-c", "lz4=9"});
  EXPECT_EQ(all.input, "in.tar.gz");
  EXPECT_EQ(all.outfile, "out.kiv");
  ASSERT_TRUE(all.concat_mode.has_value());
  EXPECT_TRUE(all.concat_mode->two_files);
  EXPECT_EQ(all.creator_concat_mode(), bc::ConcatMode::TwoFiles);
  EXPECT_EQ(all.compression, velmor::creator::Compression::lz4(9));
  EXPECT_EQ(parse({"--multiple-files"}).creator_concat_mode(), bc::ConcatMode::MultipleFiles);
  EXPECT_EQ(parse({"--one-file"}).creator_concat_mode(), bc::ConcatMode::OneFile);
  EXPECT_EQ(parse({"--generate-complete", "fish"}).generate_complete, platform::cli::Shell::Fish);
}

// The order is list, man page, completion, convert, wherever the flags stand on the command line.
// An input and an output name do not turn a completion request into a conversion.
TEST(Tar2kivCli, ModePrecedence) {
  const struct {
    std::vector<std::string> args;
    Cli::Mode mode;
  } cases[] = {
      {{"--list-compressions", "--generate-man-page", "--generate-complete", "zsh"}, Cli::Mode::ListCompressions},
      {{"--generate-complete", "zsh", "--list-compressions"}, Cli::Mode::ListCompressions},
      {{"--generate-man-page", "--generate-complete", "zsh"}, Cli::Mode::ManPage},
      {{"--generate-complete", "bash", "in.tar", "-o", "x.kiv"}, Cli::Mode::Complete},
      {{"in.tar", "-o", "x.kiv"}, Cli::Mode::Convert},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args).mode(), c.mode) << c.args.front();
}

TEST(Tar2kivCli, DeclarationOrderAndTextsInHelp) {
  const std::string help = platform::cli::help_text(Cli::command(tar2kiv::program()));
  const std::vector<std::string> in_order{
      "Convert a tar archive into a kiv archive.\n\nUsage: tar2kiv [OPTIONS] [TAR_FILE]\n",
      "Arguments:\n  [TAR_FILE]",
      "Tar file to convert\n",
      "Options:\n  -o, --outfile <OUTFILE>",
      "Archive name to create\n",
      "  -c, --compression <COMPRESSION>",
      "Set compression algorithm to use: ALGO or ALGO=LEVEL, e.g. zstd=19",
      "[default: zstd]\n",
      "      --list-compressions",
      "List available compression algorithms\n",
      "Advanced options:\n      --one-file",
      "Create only one file (default)\n      --two-files",
      "Create two files (a content pack and other)\n      --multiple-files",
      "Create mulitples files (one per pack)\n",
      "Advanced:\n      --generate-man-page\n      --generate-complete <GENERATE_COMPLETE>",
      "[possible values: bash, elvish, fish, powershell, zsh]\n",
  };
  // Each search starts behind the previous match, so the texts must appear in this order, though
  // other text may stand between them.
  std::size_t at = 0;
  for (const std::string& s : in_order) {
    const std::size_t found = help.find(s, at);
    // Has to stop the test: npos plus the text's length would wrap to a small offset, and the
    // following searches would start near the top again.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s << "\n" << help;
    at = found + s.size();
  }
}

// Throws the messages as a chain, the way the conversion builds one: the first outermost, each
// next one nested in the one before.
[[noreturn]] void throw_chain(const std::vector<std::string>& messages, std::size_t at = 0) {
  // The last message is thrown first, from the deepest call, and each handler on the way out wraps
  // it in its own. For {"a", "b"}, "b" is thrown and then nested in "a". The list must not be
  // empty, or this end is never reached.
  if (at + 1 == messages.size()) throw std::runtime_error(messages[at]);
  try {
    throw_chain(messages, at + 1);
  } catch (...) {
    // Must run inside the handler, since it nests the exception being handled at that moment.
    std::throw_with_nested(std::runtime_error(messages[at]));
  }
}

template <class F>
std::string rendered(F&& thrower) {
  try {
    // The exception is caught by reference, which keeps the nested part that a copy to
    // std::exception would cut off. The text returned when nothing is thrown matches no expected
    // report.
    thrower();
  } catch (const std::exception& e) {
    return convert::render_error(e);
  }
  return "nothing thrown";
}

// A single cause is indented without a number; two or more are numbered from 0. Further lines of a
// numbered cause are indented by seven columns, five for the number and two for ": ", so they line
// up with its first line.
TEST(Tar2kivErrors, LayoutsByNumberOfCauses) {
  EXPECT_EQ(rendered([] { throw std::runtime_error("Kind: Io"); }), "Error: Kind: Io\n");
  EXPECT_EQ(rendered([] {
              throw_chain({"cannot read https://example.org/x.tar", "connection reset"});
            }),
            "Error: cannot read https://example.org/x.tar\n\nCaused by:\n    connection reset\n");
  const auto three = [] { throw_chain({"conversion failed", "write failed", "disk full\nwhile writing cluster 3"}); };
  EXPECT_EQ(rendered(three),
            "Error: conversion failed\n\nCaused by:\n"
            "    0: write failed\n"
            "    1: disk full\n"
            "       while writing cluster 3\n");
  // One multi-line cause, unnumbered.
  EXPECT_EQ(rendered([] { throw_chain({"top", "a\nb"}); }), "Error: top\n\nCaused by:\n    a\n    b\n");
}

TEST(Tar2kivErrors, OddCausesDoNotEndTheReport) {
  // A cause that is no std::exception, and a nested_exception made outside any handler (it holds nothing).
  EXPECT_EQ(rendered([] {
              try {
                // An int has no what(), so the report must put a fixed text in its place.
                throw 7;
              } catch (...) {
                std::throw_with_nested(std::runtime_error("top"));
              }
            }),
            "Error: top\n\nCaused by:\n    unknown error\n");
  struct Empty : std::runtime_error, std::nested_exception {
    Empty() : std::runtime_error("alone") {}
  };
  // Calling rethrow_nested() on an empty nested_exception ends the program through std::terminate,
  // so the report has to notice that nothing is held and print the message alone.
  EXPECT_EQ(rendered([] { throw Empty(); }), "Error: alone\n");
  // Ten causes: numbers stay right-aligned in five columns.
  std::vector<std::string> levels;
  // "level 0" to "level 10" plus "root" make twelve messages: the first is the error itself and
  // the other eleven are causes 0 to 10. "level 10" is therefore cause 9 and "root" cause 10, the
  // first number with two digits.
  for (int i = 0; i <= 10; ++i) levels.push_back("level " + std::to_string(i));
  levels.push_back("root");
  const std::string deep = rendered([&] { throw_chain(levels); });
  // The wider number takes one leading space less, so both colons stand in the same column.
  EXPECT_NE(deep.find("\n    9: level 10\n   10: root\n"), std::string::npos) << deep;
}

}  // namespace
