/*
 * Exercises the command-line library through its public functions: parsing, error texts, help,
 * name suggestions, the man page and the completion scripts. Most tests share the command built by
 * sample(); finished() parses it where the run must end early with a status and its output, while
 * try_parse is used directly where Matches are expected. The CliFiles tests write the generated
 * page and scripts to a temporary directory and run groff, bash, zsh, fish and elvish on them.
 * Only elvish is probed for first, so the others have to be installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>

#include "platform/cli/completion.hpp"
#include "platform/cli/man_page.hpp"
#include "platform/cli/parse.hpp"
#include "platform/cli/suggest.hpp"
#include "test_support/shell.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace cli = platform::cli;
namespace fs = std::filesystem;

// A converter-like command with texts that need escaping in every output format.
cli::Command sample() {
  cli::Command c("demo-prog");
  // The short version is what -V prints and the long one what --version prints;
  // HelpAndVersionGoToStdoutWithStatus0 relies on the two being different.
  c.about("Turn [things] into 'other' things: fast.").version("1.0.0").long_version("1.0.0 (git:abc*)");
  c.author("The kiv developers");
  c.arg(cli::Arg::positional("in_file", "IN_FILE").help("File to read").hint(cli::ValueHint::FilePath));
  c.arg(cli::Arg::option("outfile", 'o', "outfile", "OUTFILE").help("Name to write").hint(cli::ValueHint::FilePath));
  c.flag("one", "one", "ONE", "Only one (default)", "Advanced options");
  c.flag("two", "two", "TWO", "Two of them", "Advanced options");
  // Giving both flags is an error, as a row of the error table shows; giving neither is accepted,
  // as in the "--outfile=y" parse below.
  c.exclusive_group("Mode", {"one", "two"}, false, false);
  // The suggested values only feed completion and do not restrict the option: -l7 parses although
  // 7 is not among them. What is refused is decided by the validator.
  c.arg(cli::Arg::option("level", 'l', "level", "LEVEL")
            .help("Set the level")
            .default_val("5")
            .suggest({"1", "5", "9"})
            .validate([](const std::string& v) -> std::optional<std::string> {
              // An empty result means the value is accepted. The test for an empty string is
              // needed because find_first_not_of returns npos for it too, which would let it pass
              // as a number.
              if (v.find_first_not_of("0123456789") == std::string::npos && !v.empty()) return std::nullopt;
              // Two lines on purpose: the last row of the error table expects the second one
              // indented by two spaces under the error.
              return "not a number\ndigits only";
            }));
  c.arg(cli::Arg::flag("list", "list").help("List \\levels\\ and quit"));
  c.arg(cli::Arg::flag("man", "generate-man-page").heading("Advanced"));
  // Unlike the suggestions of --level, these values are a closed set: "tcsh" is refused with the
  // list of possible values, and "bsh" also gets a hint at the nearest one.
  c.arg(cli::Arg::option("shell", 0, "generate-complete", "GENERATE_COMPLETE")
            .values({"bash", "elvish", "fish", "powershell", "zsh"})
            .heading("Advanced"));
  return c;
}

// Parses args with the sample command and returns the early end. If parsing succeeds instead, the
// test is marked as failed and an empty result lets the caller go on; ADD_FAILURE is used because
// the ASSERT macros need a function returning void.
cli::Finished finished(const std::vector<std::string>& args) {
  auto r = cli::try_parse(sample(), args);
  if (auto* f = std::get_if<cli::Finished>(&r)) return *f;
  ADD_FAILURE() << "parsed";
  return {};
}

TEST(Cli, ParsesValuesDefaultsAndFlags) {
  const auto r = cli::try_parse(sample(), {"-o", "x.kiv", "--two", "in.tar", "--list"});
  ASSERT_TRUE(std::holds_alternative<cli::Matches>(r));
  const auto& m = std::get<cli::Matches>(r);
  EXPECT_EQ(m.value("in_file"), "in.tar");
  EXPECT_EQ(m.value("outfile"), "x.kiv");
  EXPECT_EQ(m.value("level"), "5");
  // The default fills in value() but does not count as present, so code can tell a typed 5 from an
  // assumed one.
  EXPECT_FALSE(m.present("level"));
  EXPECT_EQ(m.flag_value("two"), true);
  EXPECT_EQ(m.flag_value("one"), false);
  EXPECT_EQ(m.flag_value("outfile"), std::nullopt);  // not a flag
  EXPECT_TRUE(m.flag("list"));
  EXPECT_EQ(m.value("shell"), std::nullopt);

  // The value may be attached, after "=" for a long name or directly after a short letter. A lone
  // "-" is an ordinary positional value, not an option.
  const auto forms = cli::try_parse(sample(), {"--outfile=y", "-l7", "-"});
  ASSERT_TRUE(std::holds_alternative<cli::Matches>(forms));
  EXPECT_EQ(std::get<cli::Matches>(forms).value("outfile"), "y");
  EXPECT_EQ(std::get<cli::Matches>(forms).value("level"), "7");
  EXPECT_EQ(std::get<cli::Matches>(forms).value("in_file"), "-");

  // An empty value stays empty, and "--" makes a value of what looks like an option.
  const auto empty = cli::try_parse(sample(), {"--outfile=", "--list", "--", "-in"});
  ASSERT_TRUE(std::holds_alternative<cli::Matches>(empty));
  EXPECT_EQ(std::get<cli::Matches>(empty).value("outfile"), "");
  EXPECT_TRUE(std::get<cli::Matches>(empty).flag("list"));
  EXPECT_EQ(std::get<cli::Matches>(empty).value("in_file"), "-in");
}

TEST(Cli, CommandLineErrorsGoToStderrWithUsageAndStatus2) {
  // The hint for "--lvel=3" has to come from the name without its value. After "--" both "-a" and
  // "--list" are positional, and since the command takes just one, the second is the unexpected
  // one.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> expected;  // fragments of stderr
  } cases[] = {
      {{"--outfle", "x"}, {"unknown option '--outfle'", "did you mean '--outfile'?"}},
      {{"--lvel=3"}, {"unknown option '--lvel'", "did you mean '--level'?"}},
      {{"--generate-compl", "zsh"}, {"did you mean '--generate-complete'?"}},
      {{"--one", "--two"}, {"the argument '--one' cannot be used with '--two'"}},
      {{"--generate-complete", "tcsh"},
       {"invalid value 'tcsh' for '--generate-complete <GENERATE_COMPLETE>'",
        "[possible values: bash, elvish, fish, powershell, zsh]"}},
      {{"--generate-complete", "bsh"}, {"did you mean 'bash'?"}},
      {{"--level", "x1", "--list"}, {"invalid value 'x1' for '--level <LEVEL>': not a number\n"}},
      {{"a", "b"}, {"unexpected argument 'b'"}},
      {{"--", "-a", "--list"}, {"unexpected argument '--list'"}},
      {{"-x"}, {"unknown option '-x'", "use '-- -x'"}},
      {{"-o"}, {"a value is required for '--outfile <OUTFILE>' but none was supplied"}},
      {{"--list=yes"}, {"the flag '--list' takes no value"}},
      {{"-o", "a", "-o", "b"}, {"the argument '--outfile <OUTFILE>' cannot be used more than once"}},
      {{"-l", "x"}, {"invalid value 'x' for '--level <LEVEL>': not a number\n  digits only\n"}},
  };
  for (const auto& c : cases) {
    const cli::Finished f = finished(c.args);
    // Adds the whole error text to any failure in this round, which also tells which row of the
    // table it came from.
    SCOPED_TRACE(f.err);
    EXPECT_EQ(f.status, 2);
    EXPECT_TRUE(f.out.empty());
    // With a start position of 0, rfind can match only at the very beginning, so this is a test
    // for a prefix. The same idiom returns in the help and man page tests.
    EXPECT_EQ(f.err.rfind("error: ", 0), 0u);
    for (const std::string& e : c.expected) EXPECT_NE(f.err.find(e), std::string::npos) << e;
    EXPECT_NE(f.err.find("\nUsage: demo-prog [OPTIONS] [IN_FILE]\n"), std::string::npos);
  }
}

TEST(Cli, RequiredUnlessAnotherIsPresent) {
  cli::Command c("z");
  // Both arguments are required, and --list lifts the requirement from both, so the command line
  // that holds only --list parses.
  c.arg(cli::Arg::positional("zip_file", "ZIP_FILE").required().required_unless_present({"list"}));
  c.arg(cli::Arg::option("outfile", 'o', "outfile", "OUTFILE").required().required_unless_present({"list"}));
  c.arg(cli::Arg::flag("list", "list"));
  auto missing = cli::try_parse(c, {"in.zip"});
  ASSERT_TRUE(std::holds_alternative<cli::Finished>(missing));
  EXPECT_EQ(std::get<cli::Finished>(missing).status, 2);
  // The fragment joins the heading directly to --outfile: the zip_file argument was given and must
  // not be listed before it.
  EXPECT_NE(std::get<cli::Finished>(missing).err.find("required arguments were not provided:\n  --outfile <OUTFILE>"),
            std::string::npos);
  EXPECT_TRUE(std::holds_alternative<cli::Matches>(cli::try_parse(c, {"--list"})));
  EXPECT_TRUE(std::holds_alternative<cli::Matches>(cli::try_parse(c, {"a.zip", "-o", "b"})));
}

TEST(Cli, HelpAndVersionGoToStdoutWithStatus0) {
  for (const std::string flag : {"-h", "--help"}) {
    // Parsing ends at the help flag. If it went on, the unknown option behind it would turn status
    // 0 into 2.
    const cli::Finished f = finished({flag, "--bogus-is-ignored-after-help"});
    EXPECT_EQ(f.status, 0) << flag;
    EXPECT_EQ(f.out, cli::help_text(sample()));
  }
  const std::string help = cli::help_text(sample());
  // Headings in declaration order, each argument under its own.
  const auto at = [&](const std::string& s) { return help.find(s); };
  EXPECT_EQ(help.rfind("Turn [things] into 'other' things: fast.\n\nUsage: demo-prog [OPTIONS] [IN_FILE]\n", 0), 0u);
  EXPECT_LT(at("Arguments:\n  [IN_FILE]"), at("Options:\n  -o, --outfile <OUTFILE>"));
  EXPECT_LT(at("Options:"), at("Advanced options:\n      --one"));
  EXPECT_LT(at("Advanced options:"), at("Advanced:\n      --generate-man-page"));
  EXPECT_NE(at("Set the level [default: 5]"), std::string::npos);
  EXPECT_NE(at("[possible values: bash, elvish, fish, powershell, zsh]"), std::string::npos);

  EXPECT_EQ(finished({"-V"}).out, "demo-prog 1.0.0\n");
  EXPECT_EQ(finished({"--version"}).out, "demo-prog 1.0.0 (git:abc*)\n");
  EXPECT_EQ(finished({"--version"}).status, 0);
}

TEST(CliSuggest, NearestName) {
  const std::vector<std::string> names{"--outfile", "--one-file", "--two-files", "--compression"};
  // Swapped neighbours are a single edit, well within the limit of 9 / 3 = 3.
  EXPECT_EQ(cli::nearest("--outfiel", names), "--outfile");
  EXPECT_EQ(cli::nearest("--two-file", names), "--two-files");
  // Six letters are missing, more than the limit of 13 / 3 = 4, so the distance search rejects it
  // and the match comes from the prefix search.
  EXPECT_EQ(cli::nearest("--compr", names), "--compression");  // an abbreviation
  // Too far from each name and the beginning of none, so both searches come up empty.
  EXPECT_EQ(cli::nearest("--verbose", names), std::nullopt);
  EXPECT_EQ(cli::edit_distance("ab", "ba"), 1u);
  // With an empty first string the answer is the length of the second, taken straight from the
  // initial row.
  EXPECT_EQ(cli::edit_distance("", "abc"), 3u);
}

// Runs a shell command line; returns stdout and stderr together with the exit status.
struct Shell {
  // Inside this namespace the plain name Shell means this result of a run; the shells that
  // completions are written for are cli::Shell.
  int status;
  std::string out;
};
Shell sh(const std::string& command) {
  Shell r{-1, {}};
  r.status = kiv_test::run_shell(command + " 2>&1", &r.out);
  return r;
}

class CliFiles : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) { return scratch_.write(name, text); }
  std::string completion(cli::Shell shell) {
    std::ostringstream out;
    cli::write_completion(sample(), shell, "demo-prog", out);
    return out.str();
  }
  // Must stay above dir_, which is initialised from it: members are initialised in the order of
  // their declaration.
  const kiv_test::TempDir scratch_;
  const fs::path dir_ = scratch_.path;
};

TEST_F(CliFiles, ManPageRendersWithoutWarnings) {
  cli::Command command = sample();
  // A fixed date makes the first line of the page predictable for the check below.
  command.man_page().date = "2026-01-02";
  // The introduction is longer than the 80 characters allowed below, so the writer has to break
  // it. The second command starts with a dot, which roff would take for a request if it were
  // written as it stands.
  command.man_page().examples = {
      {"Turn one file, a line long enough to be broken in the page's source where roff "
       "joins it again, then another:",
       {"demo-prog -l 9 a.tar -o a.kiv", ".starts with a dot"}}};
  command.man_page().exit_statuses = {{0, "Done."}, {2, "The command line was refused."}};
  command.man_page().see_also = {"tar(1)", "zip(1)"};
  std::ostringstream out;
  cli::write_man_page(command, out);
  EXPECT_EQ(out.str().rfind(".TH DEMO-PROG 1 2026-01-02 ", 0), 0u) << out.str();
  // No line of the page's source is longer than linters allow, and none starts as a request by accident.
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    // The sequence \& is roff's zero-width character, which turns a leading dot into plain text.
    // Lines without it may still be real requests, so only the dotted example text is looked for
    // there.
    if (line.rfind("\\&", 0) != 0) {
      // Reading line[0] is fine on an empty line too: std::string gives a null character at the
      // position of its size.
      EXPECT_TRUE(line[0] != '.' || line.rfind(".starts", 0) != 0) << line;
    }
  }
  EXPECT_NE(out.str().find("\\&.starts with a dot\n"), std::string::npos);
  const fs::path page = write("demo.1", out.str());
  const Shell r = sh("groff -man -ww -Tutf8 '" + page.string() + "' >/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "") << out.str();
  // The options behind -P go to the terminal driver and switch off overstriking and underlining,
  // so that bold or underlined words come out as plain characters that find can match.
  const Shell text = sh("groff -man -Tascii -P-cbou '" + page.string() + "'");
  // Headings are expected in capitals, although sample() spells "Advanced options" in mixed case.
  // Each phrase is sought as one piece, so it has to fit on one line of the rendered page.
  for (const std::string s : {"NAME",
                              "demo-prog - Turn [things] into 'other' things: fast.",
                              "SYNOPSIS",
                              "DESCRIPTION",
                              "OPTIONS",
                              "-o, --outfile OUTFILE",
                              "ADVANCED OPTIONS",
                              "--one",
                              "ADVANCED",
                              "--generate-man-page",
                              "List \\levels\\ and quit",
                              "EXIT STATUS",
                              "The command line was refused.",
                              "EXAMPLES",
                              "demo-prog -l 9 a.tar -o a.kiv",
                              "SEE ALSO",
                              "tar(1), zip(1)",
                              "VERSION",
                              "v1.0.0",
                              "AUTHORS",
                              "The kiv developers"}) {
    EXPECT_NE(text.out.find(s), std::string::npos) << s << "\n" << text.out;
  }
  // The newline is what tells the two headings apart, since "ADVANCED" also begins "ADVANCED
  // OPTIONS".
  EXPECT_LT(text.out.find("ADVANCED OPTIONS"), text.out.find("ADVANCED\n"));
}

TEST_F(CliFiles, BashCompletesOptionsValuesAndFiles) {
  const fs::path script = write("demo.bash", completion(cli::Shell::Bash));
  // Only the names matter to file completion, so the files stay empty. They differ after the dot:
  // "archive.t" has one match and "archive." has both.
  write("archive.tar", "");
  write("archive.zip", "");
  // Each case: the words typed so far; the last one is being completed.
  const struct {
    // This is shell text: '' is an empty last word, which asks for all values, and "=" is a word
    // of its own because bash splits there by default.
    std::string words;
    std::string expected;
  } cases[] = {
      {"demo-prog --out", "--outfile\n"},
      {"demo-prog --t", "--two\n"},
      {"demo-prog --generate-complete ''", "bash\nelvish\nfish\npowershell\nzsh\n"},
      {"demo-prog --generate-complete z", "zsh\n"},
      {"demo-prog --generate-complete = f", "fish\n"},
      {"demo-prog -o archive.t", "archive.tar\n"},
      {"demo-prog --outfile = archive.z", "archive.zip\n"},
      {"demo-prog archive.", "archive.tar\narchive.zip\n"},
      {"demo-prog --level ''", "1\n5\n9\n"},
      {"demo-prog -l 9", "9\n"},
  };
  for (const auto& c : cases) {
    // File names are completed relative to the current directory, hence the cd. The script lies in
    // the same directory but does not begin with "archive.", so it never shows up among the
    // matches.
    const Shell r = sh("cd " + kiv_test::shell_quote(dir_.string()) + " && " +
                       kiv_test::bash_completion(script.string(), "_demo_prog", c.words));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected.empty() ? "\n" : c.expected) << c.words;
  }
  // The program's hyphen becomes an underscore in the function name. The two -o options let bash's
  // own completion step in when the function offers nothing.
  EXPECT_NE(completion(cli::Shell::Bash).find("complete -F _demo_prog -o bashdefault -o default demo-prog\n"),
            std::string::npos);
}

TEST_F(CliFiles, ZshFishAndElvishScriptsParse) {
  // With -n the shell reads the script and checks its syntax without running it; fish is called
  // the same way below.
  const Shell z = sh("zsh -n '" + write("_demo", completion(cli::Shell::Zsh)).string() + "'");
  EXPECT_EQ(z.status, 0) << z.out;
  const Shell f = sh("fish -n '" + write("demo.fish", completion(cli::Shell::Fish)).string() + "'");
  EXPECT_EQ(f.status, 0) << f.out;
  if (sh("command -v elvish").status == 0) {
    // The editor's namespace exists only in interactive shells: stand in a map for its completer table.
    std::string script = completion(cli::Shell::Elvish);
    const std::string table = "edit:completion:arg-completer[";
    // Checked before the replacement, because replace throws std::out_of_range when find has
    // returned npos.
    ASSERT_NE(script.find("set " + table + "demo-prog] = {|@words|"), std::string::npos);
    script.replace(script.find(table), table.size(), "completers[");
    // The map has to be declared ahead of the script, since elvish resolves variable names when it
    // compiles, even with -compileonly.
    const Shell e = sh("elvish -compileonly '" + write("demo.elv", "var completers = [&]\n" + script).string() + "'");
    EXPECT_EQ(e.status, 0) << e.out;
  }
  // The fish script really registers the completions.
  const Shell listed =
      sh("fish -c 'source " + (dir_ / "demo.fish").string() + "; complete -C\"demo-prog --generate-complete \"'");
  // complete -C prints what fish would offer for that command line. It sources the demo.fish
  // written above for the syntax check, so that step has to come first.
  EXPECT_NE(listed.out.find("powershell"), std::string::npos) << listed.out;
}

TEST(CliCompletion, ShellNames) {
  // Each listed name must convert back to a shell, which catches a name added to the list but not
  // to the conversion.
  for (const auto name : cli::shell_names) EXPECT_TRUE(cli::shell_from_name(name).has_value()) << name;
  EXPECT_FALSE(cli::shell_from_name("tcsh"));
  // Descriptions with quotes and brackets stay inside their quoting.
  std::ostringstream ps;
  cli::write_completion(sample(), cli::Shell::Powershell, "demo-prog", ps);
  EXPECT_NE(ps.str().find("Register-ArgumentCompleter -Native -CommandName 'demo-prog'"), std::string::npos);
  // Single-quoted PowerShell strings take backslashes literally, so the help text must appear
  // unchanged.
  EXPECT_NE(ps.str().find("'List \\levels\\ and quit'"), std::string::npos);
}

}  // namespace
