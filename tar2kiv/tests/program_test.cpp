// tar2kiv run as a program: its modes, outputs and exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/man_lint.hpp"
#include "test_support/read_file.hpp"
#include "test_support/shell.hpp"
#include "test_support/temp_dir.hpp"
#include "kiv/version.hpp"

namespace {

namespace fs = std::filesystem;

using Result = kiv_test::CommandResult;
using kiv_test::slurp;

// Each test gets a fresh fixture and so its own directory. The helpers below run shell lines
// there, so a relative name such as out.kiv or tar2kiv.1 lands in that directory and can be
// checked through dir_.
class Tar2kivProgram : public ::testing::Test {
 protected:
  // Runs a shell command line in the test directory; $T is the program.
  Result sh(const std::string& command) const {
    // The assignment is a command of its own, joined by &&, so "$T" already has its value when the
    // group is expanded. As a prefix to a single command it would be expanded too early. The space
    // and the semicolon before the brace are what lets the shell see the end of the group.
    return kiv_test::run_in(dir_, "T=" + kiv_test::shell_quote(TAR2KIV_BIN) + " && { " + command + " ; }");
  }
  // The arguments go into the shell line unquoted: the shell splits them into words and carries
  // out redirections such as >tar2kiv.1. A path that may hold spaces needs quotes of its own.
  Result tar2kiv(const std::string& args) const { return sh("\"$T\" " + args); }

  fs::path write(const std::string& name, const std::string& text) const { return scratch_.write(name, text); }

  const kiv_test::TempDir scratch_;
  // Members are initialised in the order they are declared, so this must stay below scratch_,
  // whose path it copies.
  const fs::path dir_ = scratch_.path;
};

const std::string compression_list =
    "Available compressions :\n - None\n - lz4 (level 0->15)\n - lzma (level 0->9)\n - zstd (level -22->22)\n";

// The modes have a fixed rank, whatever their order on the command line: the compression list,
// then the man page, then the completion script, then a conversion.
TEST_F(Tar2kivProgram, ModesWinInOrderAndWriteNothingElse) {
  const Result list = tar2kiv("--list-compressions");
  EXPECT_EQ(list.status, 0);
  // The list, then how to give a level.
  EXPECT_EQ(list.out.rfind(compression_list + "\n", 0), 0u) << list.out;
  // The search starts where the list ends, so the hint has to come after it.
  EXPECT_NE(list.out.find("zstd=19", compression_list.size()), std::string::npos) << list.out;
  EXPECT_EQ(list.err, "");

  // The list is named last among the modes here and still wins. Equal output below shows that the
  // two others printed nothing.
  const Result all = tar2kiv("--generate-man-page --generate-complete zsh --list-compressions in.tar -o x.kiv");
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, list.out);

  const Result man = tar2kiv("--generate-complete zsh --generate-man-page");
  EXPECT_EQ(man.status, 0);
  // With a start position of 0, rfind can only match at the very beginning, which makes it a
  // prefix test that does not scan the rest of the text.
  EXPECT_EQ(man.out.rfind(".TH TAR2KIV 1 ", 0), 0u) << man.out.substr(0, 200);

  const Result zsh = tar2kiv("--generate-complete zsh nothing.tar");
  EXPECT_EQ(zsh.status, 0);
  EXPECT_EQ(zsh.out.rfind("#compdef tar2kiv\n", 0), 0u);
  // Neither input nor output was touched.
  EXPECT_FALSE(fs::exists(dir_ / "x.kiv"));
  // The last command has no -o, so a conversion would have had to take its output name from
  // nothing.tar.
  EXPECT_FALSE(fs::exists(dir_ / "nothing.kiv"));
}

// Bad values end the run with status 2 and an empty standard output, even next to a mode that
// would succeed alone. Status 1 is kept for work that fails after the command line was accepted.
TEST_F(Tar2kivProgram, ValuesAreCheckedBeforeAnyMode) {
  // The highest zstd level is 22, so 23 is the first value past the range.
  const Result r = tar2kiv("--list-compressions -c zstd=23");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("invalid value 'zstd=23' for '--compression <COMPRESSION>': Invalid compression level: "
                       "number too large to fit in target type"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Usage: tar2kiv [OPTIONS] [TAR_FILE]"), std::string::npos);

  // Each refused before its mode runs, with status 2: the arguments, then words of the refusal.
  const std::pair<const char*, const char*> refused[] = {
      {"--generate-man-page --compression Brotli=3", "Invalid compression algorithm: brotli"},
      {"--generate-complete tcsh", "[possible values: bash, elvish, fish, powershell, zsh]"},
      {"--list-compressions --one-file --two-files", "'--one-file' cannot be used with '--two-files'"},
      {"--list-compressions a.tar b.tar", "unexpected argument 'b.tar'"},
  };
  for (const auto& [args, refusal] : refused) {
    const Result r = tar2kiv(args);
    EXPECT_EQ(r.status, 2) << args;
    // The refusal quotes the algorithm in lower case and without its level: Brotli=3 is reported
    // as brotli.
    EXPECT_NE(r.err.find(refusal), std::string::npos) << args << ": " << r.err;
  }
}

// Every refusal is a sentence of ours naming the option, never the parser library's own wording.
TEST_F(Tar2kivProgram, CommandLineErrorsNameTheOption) {
  // Each case lists the message lines without their line breaks. In '-c=zstd' the short option
  // takes the rest of the word as its value, '=zstd'; nothing stands before the '=', so the
  // algorithm in the message is empty and its line ends in a space.
  const struct {
    std::string args;
    std::vector<std::string> lines;
  } cases[] = {
      {"-o a.kiv -o b.kiv", {"error: the argument '--outfile <OUTFILE>' cannot be used more than once"}},
      {"-c lz4 --compression zstd",
       {"error: the argument '--compression <COMPRESSION>' cannot be used more than once"}},
      {"in.tar --outfile", {"error: a value is required for '--outfile <OUTFILE>' but none was supplied"}},
      {"--generate-complete",
       {"error: a value is required for '--generate-complete <GENERATE_COMPLETE>' but none was supplied",
        "  [possible values: bash, elvish, fish, powershell, zsh]"}},
      {"--list-compressions=yes", {"error: the flag '--list-compressions' takes no value"}},
      {"--two-files=1", {"error: the flag '--two-files' takes no value"}},
      {"-c=zstd",
       {"error: invalid value '=zstd' for '--compression <COMPRESSION>': Invalid compression algorithm: ",
        "  the value starts with '=': write '-c zstd' or '--compression=zstd'"}},
      {"-c zstd:19",
       {"error: invalid value 'zstd:19' for '--compression <COMPRESSION>': Invalid compression algorithm: zstd:19",
        "  a level follows '=': write 'zstd=19'"}},
  };
  for (const auto& c : cases) {
    const Result r = tar2kiv(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "");
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    // Standard error is compared whole: the message lines, an empty line, the usage and the
    // pointer to --help. One extra line from anywhere would fail the case.
    EXPECT_EQ(r.err, expected + "\nUsage: tar2kiv [OPTIONS] [TAR_FILE]\nTry 'tar2kiv --help' for more information.\n")
        << c.args;
    // Fragments of the library's wording. A failure here tells a library message that came through
    // from a sentence of ours that merely changed.
    for (const char* parser_words : {"required but received", "required OUTFILE missing", "flag override"}) {
      EXPECT_EQ(r.err.find(parser_words), std::string::npos) << r.err;
    }
  }
}

TEST_F(Tar2kivProgram, MistypedOptionGetsASuggestion) {
  const Result r = tar2kiv("--compresion lz4 in.tar");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown option '--compresion'"), std::string::npos) << r.err;
  // One missing letter is near enough for the real option to be offered. The last check does the
  // same for a flag that takes no value.
  EXPECT_NE(r.err.find("did you mean '--compression'?"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage: tar2kiv [OPTIONS] [TAR_FILE]"), std::string::npos);
  EXPECT_NE(tar2kiv("--list-compresions").err.find("did you mean '--list-compressions'?"), std::string::npos);
}

TEST_F(Tar2kivProgram, HelpAndVersion) {
  const Result h = tar2kiv("-h");
  const Result help = tar2kiv("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(h.out.rfind("Convert a tar archive into a kiv archive.\n", 0), 0u) << h.out;
  // Both spellings of help print the same text, unlike -V and --version below, where only the long
  // one adds the source revision.
  EXPECT_EQ(h.out, help.out);

  const Result v = tar2kiv("-V");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "tar2kiv 0.4.0-dev.0\n");
  const Result version = tar2kiv("--version");
  EXPECT_EQ(version.status, 0);
  // The revision comes from the header this test is built with, so the expected text follows the
  // build and needs no edit when the revision changes.
  EXPECT_EQ(version.out, "tar2kiv 0.4.0-dev.0 (git:" + std::string(kiv::source_revision) + ")\n");
}

TEST_F(Tar2kivProgram, ConversionErrorExitsWith1) {
  // The directory "missing" is never created, so the input cannot be opened. The inner quotes keep
  // the path one word for the shell.
  const Result r = tar2kiv("'" + (dir_ / "missing" / "in.tar").string() + "' -o out.kiv");
  // The arguments are well formed and the work itself fails, hence 1 and not the 2 of a refused
  // command line.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.kiv"));
}

// On Linux every write to /dev/full fails with "No space left on device". Short output may sit in
// a buffer until it is flushed, so the program has to notice a failure that shows only at the end.
TEST_F(Tar2kivProgram, FailedWriteOfAnyModeIsAnError) {
  const struct {
    std::string args;
    std::string what;
  } cases[] = {
      {"--generate-man-page", "the man page"},
      {"--list-compressions", "the compression list"},
      {"--generate-complete fish", "the completion script"},
      {"--help", "to standard output"},
      {"-V", "to standard output"},
      {"--version", "to standard output"},
  };
  for (const auto& c : cases) {
    const Result r = sh("\"$T\" " + c.args + " >/dev/full");
    EXPECT_EQ(r.status, 1) << c.args;
    // The second field completes the sentence: a mode names its product, as in "cannot write the
    // man page", while help and version give "cannot write to standard output".
    EXPECT_EQ(r.err, "Error: cannot write " + c.what + ": No space left on device\n");
  }
}

TEST_F(Tar2kivProgram, ManPageIsLintCleanWithEverySection) {
  // Fatal on failure, because everything after it reads the file this command writes.
  ASSERT_EQ(tar2kiv("--generate-man-page >tar2kiv.1").status, 0);
  const std::string page = slurp(dir_ / "tar2kiv.1");
  // A dated title line, and a synopsis that is neither justified nor hyphenated.
  EXPECT_EQ(page.rfind(".TH TAR2KIV 1 20", 0), 0u) << page.substr(0, 80);
  EXPECT_NE(page.find(".SH SYNOPSIS\n.nh\n.ad l\n"), std::string::npos);
  const kiv_test::ManLint lint = kiv_test::lint_man_page(dir_ / "tar2kiv.1");
  EXPECT_EQ(lint.mandoc, "");
  EXPECT_EQ(lint.groff, "");
  // An empty text means that groff could not render the page. The skip comes after the checks
  // above, so what they found still counts as a failure.
  if (lint.text.empty()) GTEST_SKIP() << "groff is not installed";
  const std::vector<std::string> in_order{"NAME",
                                          "tar2kiv - Convert a tar archive into a kiv archive.",
                                          "SYNOPSIS",
                                          "[--one-file|--two-files|--multiple-files]",
                                          "DESCRIPTION",
                                          "ARGUMENTS",
                                          "[TAR_FILE]",
                                          "OPTIONS",
                                          "-o, --outfile OUTFILE",
                                          "-c, --compression COMPRESSION",
                                          "ALGO=LEVEL",
                                          "none (no compression; it takes no level)",
                                          "[default: zstd]",
                                          "--list-compressions",
                                          "ADVANCED OPTIONS",
                                          "--one-file",
                                          "--two-files",
                                          "--multiple-files",
                                          "ADVANCED",
                                          "--generate-man-page",
                                          "--generate-complete GENERATE_COMPLETE",
                                          "EXIT STATUS",
                                          "EXAMPLES",
                                          "tar2kiv linux.tar.xz",
                                          "| tar2kiv -o project.kiv",
                                          "tar2kiv https://",
                                          "tar2kiv -c zstd=19 backup.tar",
                                          "SEE ALSO",
                                          "zip2kiv(1), mount.fuse.kiv(8)",
                                          "VERSION",
                                          "v0.4.0-dev.0",
                                          "AUTHORS",
                                          "The kiv developers"};
  // Each search begins behind the previous match, so the list checks order as well as presence.
  // "ADVANCED" after "--multiple-files", for instance, cannot be met by the earlier "ADVANCED
  // OPTIONS" and needs a heading of its own further down.
  std::size_t at = 0;
  for (const std::string& s : in_order) {
    const std::size_t found = lint.text.find(s, at);
    // Fatal, since adding a length to npos would wrap round and send the next search to a
    // meaningless place.
    ASSERT_NE(found, std::string::npos) << s << "\n" << lint.text;
    at = found + s.size();
  }
}

TEST_F(Tar2kivProgram, BashScriptCompletesTar2kiv) {
  ASSERT_EQ(tar2kiv("--generate-complete bash >tar2kiv.bash").status, 0);
  // Gives the two file name cases something to complete; the content does not matter.
  write("data.tar", "");
  const struct {
    std::string words;
    std::string expected;
  } cases[] = {
      {"tar2kiv --gen", "--generate-complete\n--generate-man-page\n"},
      {"tar2kiv --generate-complete ''", "bash\nelvish\nfish\npowershell\nzsh\n"},
      {"tar2kiv --mul", "--multiple-files\n"},
      {"tar2kiv -c l", "lz4\nlzma\n"},
      {"tar2kiv -o data.t", "data.tar\n"},
      {"tar2kiv da", "data.tar\n"},
  };
  for (const auto& c : cases) {
    // The helper builds a shell line that loads the script and asks its function for candidates,
    // which come back one per line. The quoted empty word in the second case stands for a value
    // not yet begun, so all five shells are offered.
    const Result r = sh(kiv_test::bash_completion("./tar2kiv.bash", "_tar2kiv", c.words));
    EXPECT_EQ(r.out, c.expected) << c.words << r.err;
  }
  // With these two -o options bash falls back to its own completion, file names included, when the
  // function yields no candidates.
  EXPECT_NE(slurp(dir_ / "tar2kiv.bash").find("complete -F _tar2kiv -o bashdefault -o default tar2kiv\n"),
            std::string::npos);
}

// An interactive shell in a terminal of its own (tmux), in the test directory, with tar2kiv on its PATH.
class Terminal {
 public:
  // The process id in the socket name gives each test process a tmux server of its own, apart from
  // the user's and from tests running in parallel.
  Terminal(const fs::path& dir, const std::string& shell)
      : socket_("kiv-test-" + std::to_string(::getpid())), dir_(dir) {
    const std::string bin_dir = fs::path(TAR2KIV_BIN).parent_path().string();
    // The width of 200 columns keeps the expected lines from wrapping, which would break the text
    // searches. The backslash before $PATH holds back the outer shell, so the variable is expanded
    // by the shell that tmux starts.
    tmux("new-session -d -x 200 -y 40 -s t \"cd '" + dir.string() + "' && PATH='" + bin_dir + "':\\$PATH " + shell +
         "\"");
  }
  // The tmux server runs in the background and would outlive the test. Doing this in the
  // destructor also covers a fatal assertion that leaves the test early.
  ~Terminal() { tmux("kill-server"); }
  // A copy would share the socket name, and the first of the two destroyed would end the server
  // under the other.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The string passes through a shell first: a quoted part arrives as one argument and is typed as
  // text, while bare words such as Enter, Tab and C-c are sent as keys.
  void keys(const std::string& keys) { tmux("send-keys -t t " + keys); }
  // The screen once it shows every one of `texts`, or after fifteen seconds (a loaded machine is
  // slow to complete, and a listing may be drawn in more than one piece).
  std::string screen_with(const std::vector<std::string>& texts) {
    std::string screen;
    const auto shows_all = [&] {
      return std::all_of(texts.begin(), texts.end(),
                         [&](const std::string& t) { return screen.find(t) != std::string::npos; });
    };
    // 300 rounds of 50 ms make the fifteen seconds. The screen is empty at first, so any non-empty
    // text costs at least one capture.
    for (int i = 0; i < 300 && !shows_all(); ++i) {
      ::usleep(50000);
      tmux("capture-pane -p -t t >'" + (dir_ / "screen").string() + "'");
      screen = kiv_test::slurp(dir_ / "screen");
    }
    // After a timeout this is the last capture, so callers must still search it; they print it
    // when a text is missing.
    return screen;
  }
  // Naming the vector type selects the overload above; a bare {text} could pick this one again and
  // recurse.
  std::string screen_with(const std::string& text) { return screen_with(std::vector<std::string>{text}); }

 private:
  void tmux(const std::string& args) const {
    const std::string line = "tmux -f /dev/null -L " + socket_ + " " + args;
    // Stopping the server may fail because it has already gone, for example when its shell ended,
    // so that one command is exempt.
    if (std::system(line.c_str()) != 0 && args != "kill-server") ADD_FAILURE() << line;
  }
  std::string socket_;
  fs::path dir_;
};

using kiv_test::installed;

// Through bash's own completion: a value list that matches nothing offers nothing, not the file names.
TEST_F(Tar2kivProgram, BashOffersNoFileNameForAValueOutsideItsList) {
  if (!installed("tmux") || !installed("bash")) GTEST_SKIP() << "tmux or bash is not installed";
  ASSERT_EQ(tar2kiv("--generate-complete bash >tar2kiv.bash").status, 0);
  // The name starts with x on purpose: a fallback to file names would turn '-c x' into '-c
  // xfile.tar'.
  write("xfile.tar", "");
  Terminal term(dir_, "bash --norc --noprofile -i");
  term.keys("'source ./tar2kiv.bash; echo READY' Enter");
  // The typed command shows READY too, but after "echo ". The line break in the awaited text makes
  // the wait last until the command's own output.
  ASSERT_NE(term.screen_with("\nREADY").find("READY"), std::string::npos);
  // Q after the tabs shows where the completion left the line; each case waits for its own line,
  // since the lines of the cases before stay on the screen.
  const struct {
    std::string typed;
    std::string line;
  } cases[] = {
      {"tar2kiv -c x", "tar2kiv -c xQ"},
      {"tar2kiv --generate-complete x", "tar2kiv --generate-complete xQ"},
      {"tar2kiv -c zs", "tar2kiv -c zstd Q"},
      {"tar2kiv -o xf", "tar2kiv -o xfile.tar Q"},
  };
  for (const auto& c : cases) {
    // No Enter is sent, so nothing is run. Bash adds a space after a single match: 'zs' becomes
    // 'zstd ' and Q lands behind the space, whereas 'x' matches nothing and Q follows it directly.
    term.keys("'" + c.typed + "' Tab Tab Q");
    const std::string screen = term.screen_with(c.line);
    EXPECT_NE(screen.find(c.line), std::string::npos) << c.typed << "\n" << screen;
    // The interrupt is a signal, not a key in line: the next case types only once it has ended this
    // line, or its keys could land on this one.
    term.keys("C-c");
    term.screen_with(c.line + "^C");
  }
}

TEST_F(Tar2kivProgram, ZshDescribesEveryOptionAndValue) {
  if (!installed("tmux") || !installed("zsh")) GTEST_SKIP() << "tmux or zsh is not installed";
  ASSERT_EQ(tar2kiv("--generate-complete zsh >_tar2kiv").status, 0);
  Terminal term(dir_, "zsh -f -i");
  // compinit has to run before the script is loaded, as it sets up the completion functions. Its
  // -u keeps it from stopping to ask about directory permissions, a question nobody would answer
  // here.
  term.keys("'autoload -Uz compinit && compinit -u && source ./_tar2kiv && echo READY' Enter");
  ASSERT_NE(term.screen_with("\nREADY").find("READY"), std::string::npos);
  term.keys("'tar2kiv --' Tab");
  const std::vector<std::string> option_lines = {"--compression        -- Set compression algorithm to use",
                                                 "--generate-complete  -- Print the completion script",
                                                 "--generate-man-page  -- Print the man page",
                                                 "--list-compressions  -- List available",
                                                 "--multiple-files     -- Create mulitples files",
                                                 "--outfile            -- Archive name",
                                                 "--version            -- Print version"};
  const std::string options = term.screen_with(option_lines);
  for (const std::string& line : option_lines) {
    EXPECT_NE(options.find(line), std::string::npos) << line << "\n" << options;
  }
  // Drops the unfinished line, so that the next keys start on an empty prompt.
  term.keys("C-c");
  term.keys("'tar2kiv -c ' Tab");
  const std::vector<std::string> value_lines = {"lz4   -- fastest to decompress",
                                                "none  -- no compression; takes no level",
                                                "zstd  -- the default; zstd=-22 to zstd=22"};
  const std::string values = term.screen_with(value_lines);
  for (const std::string& line : value_lines) {
    EXPECT_NE(values.find(line), std::string::npos) << line << "\n" << values;
  }
}

// This test has no skip, so zsh and fish must be installed. The -n option makes them parse a
// script without running it; fish then also loads it and completes two command lines.
TEST_F(Tar2kivProgram, OtherShellScriptsParse) {
  ASSERT_EQ(tar2kiv("--generate-complete zsh >_tar2kiv").status, 0);
  const Result z = sh("zsh -n _tar2kiv");
  EXPECT_EQ(z.status, 0) << z.err;
  ASSERT_EQ(tar2kiv("--generate-complete fish >tar2kiv.fish").status, 0);
  const Result f =
      sh("fish -n tar2kiv.fish && fish -c 'source tar2kiv.fish; complete -C\"tar2kiv --generate-complete \"'");
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find("powershell\tcompletion script for powershell\n"), std::string::npos) << f.out;
  // Each value with its own description, not the option's.
  const Result values = sh("fish -c 'source tar2kiv.fish; complete -C\"tar2kiv -c \"'");
  // An exact comparison, so it also pins the order of the values, their level ranges and their
  // default levels.
  EXPECT_EQ(values.out,
            "lz4\tfastest to decompress; lz4=0 to lz4=15, 3 by default\n"
            "lzma\tsmallest archive; lzma=0 to lzma=9, 9 by default\n"
            "none\tno compression; takes no level\n"
            "zstd\tthe default; zstd=-22 to zstd=22, 5 by default\n");
  // The PowerShell and Elvish scripts are not run, only searched for the place where they register
  // tar2kiv.
  const Result ps = tar2kiv("--generate-complete powershell");
  EXPECT_EQ(ps.status, 0);
  EXPECT_NE(ps.out.find("-CommandName 'tar2kiv'"), std::string::npos);
  const Result elv = tar2kiv("--generate-complete elvish");
  EXPECT_NE(elv.out.find("arg-completer[tar2kiv]"), std::string::npos);
}

}  // namespace
