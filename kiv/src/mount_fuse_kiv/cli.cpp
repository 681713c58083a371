/*
 * Declares the arguments of the mount command and handles the -o values outside the parser.
 * split_options takes the values out first, the command from Cli::command is for parsing the words
 * that remain, and check_options looks at the values afterwards.
 */
#include "mount_fuse_kiv/cli.hpp"

#include "velmor/bases/log.hpp"
#include "velmor/bases/types/error.hpp"

namespace mount_fuse_kiv {
namespace {

constexpr std::string_view rw_refusal = "kiv cannot be mounted rw";

}  // namespace

namespace cli = platform::cli;

cli::Command Cli::command() {
  cli::Command c{std::string(program_name)};
  c.arg(cli::Arg::positional("infile", "INFILE").required().hint(cli::ValueHint::FilePath));
  c.arg(cli::Arg::positional("mountdir", "MOUNTDIR").required().hint(cli::ValueHint::DirPath));
  // Still declared, so that a lone last -o, which split_options leaves among the words, meets an
  // option that the parser knows.
  c.arg(cli::Arg::option("option", 'o', "", "OPTION"));
  cli::Arg foreground = cli::Arg::flag("foreground", "");
  foreground.short_name = 'f';
  c.arg(foreground.help("Stay in the foreground (by default the program detaches once mounted)"));
  c.about("A fast, mountable file archive based on Velmor container. Replacement of tar and zip.");
  c.version(std::string(program_version)).long_version(std::string(kiv::long_version));
  return c;
}

SplitOptions split_options(const std::vector<std::string>& args) {
  SplitOptions out;
  bool values_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // After "--" every word is kept, so an archive named "-old.kiv" can be passed there. Before
    // it, the same word would be read as the option value "ld.kiv".
    if (values_only || word.rfind("-o", 0) != 0) {
      values_only = values_only || word == "--";
      out.words.push_back(word);
      continue;
    }
    if (word.size() > 2) {
      out.options.push_back(word.substr(2));
      continue;
    }
    if (i + 1 == args.size()) {
      out.words.push_back(word);
      continue;
    }
    // Takes the next word whatever it is: "a.kiv -o ro /mnt" gives the words a.kiv and /mnt and
    // the option ro. Even "--" is a value here and does not end the options.
    out.options.push_back(args[++i]);
  }
  return out;
}

// Values are compared whole: "ro,rw" is not refused.
void check_options(const std::vector<std::string>& options) {
  for (const auto& option : options) {
    if (option == "rw") {
      velmor::bases::log::record(velmor::bases::log::Level::Error, "mount_fuse_kiv", rw_refusal);
      throw velmor::Error::other_static(rw_refusal);
    }
  }
}

}  // namespace mount_fuse_kiv
