/*
 * Parses command-line words against a Command and yields either Matches or a Finished that holds
 * an exit status and the text to print. The declaration is translated into a CLI11 app, which
 * collects the words and writes values into slots. Allowed values, groups and required arguments
 * are checked afterwards on the collected matches, so those messages are our own. try_parse turns
 * the library's parse errors into results and neither prints nor exits; printing and exiting are
 * left to the functions at the end.
 */
#include "platform/cli/parse.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/cli/suggest.hpp"

namespace platform::cli {

class MatchesBuilder {
 public:
  static void set(Matches& m, const std::string& id, bool is_flag, bool given, std::optional<std::string> value) {
    // Assigning through the index means that a second entry with the same id replaces the first.
    m.entries_[id] = Matches::Entry{is_flag, given, std::move(value)};
  }
};

bool Matches::present(std::string_view id) const {
  const auto it = entries_.find(id);
  // Present means given on the command line. An argument that merely has a default is not present,
  // although value() returns that default.
  return it != entries_.end() && it->second.given;
}

std::optional<std::string> Matches::value(std::string_view id) const {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.value;
}

std::optional<bool> Matches::flag_value(std::string_view id) const {
  const auto it = entries_.find(id);
  // nullopt tells an unknown id or an argument with a value apart from a flag that was not given,
  // which yields false.
  if (it == entries_.end() || !it->second.is_flag) return std::nullopt;
  return it->second.given;
}

namespace {

// Help goes through the parser's help flag, drawn from our own declaration.
class HelpFormatter : public CLI::FormatterBase {
 public:
  explicit HelpFormatter(std::shared_ptr<const Command> command) : command_(std::move(command)) {}
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
    // The library's own arguments are ignored, because the text comes entirely from the
    // declaration.
    return help_text(*command_);
  }

 private:
  std::shared_ptr<const Command> command_;
};

// A command-line error found while parsing, with its message and tip lines.
struct UsageError {
  std::string message;
  std::vector<std::string> tips;
};

std::string quote(std::string_view s) { return "'" + std::string(s) + "'"; }

std::vector<std::string> option_names(const Command& command) {
  std::vector<std::string> names;
  for (const Arg& a : command.args()) {
    if (!a.long_name.empty()) names.push_back("--" + a.long_name);
  }
  names.emplace_back("--help");
  names.emplace_back("--version");
  return names;
}

UsageError unexpected(const Command& command, const std::vector<std::string>& leftovers) {
  // After "--" every word is a value, whatever it looks like.
  bool values_only = false;
  for (const std::string& word : leftovers) {
    if (word == "--" && !values_only) {
      values_only = true;
      continue;
    }
    // The first leftover word decides the message. A lone "-" is shorter than two characters and
    // so counts as an argument, not as an option.
    if (values_only || word.size() < 2 || word[0] != '-') return UsageError{"unexpected argument " + quote(word), {}};
    // For "--colour=red" only "--colour" is compared with the known names. Without a "=" find
    // returns npos and the whole word is kept.
    const std::string name = word.substr(0, word.find('='));
    UsageError e{"unknown option " + quote(name), {}};
    if (const auto near = nearest(name, option_names(command))) e.tips.push_back("did you mean " + quote(*near) + "?");
    // A word with a single dash, such as "-5", may have been meant as a value, so the tip shows
    // how to pass it.
    if (word.rfind("--", 0) != 0) e.tips.push_back("to pass " + quote(word) + " as a value, use '-- " + word + "'");
    return e;
  }
  return UsageError{"unexpected arguments", {}};
}

// "--name=" gives the option an empty value; the parser would otherwise take the next word for it.
std::vector<std::string> split_empty_values(const Command& command, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool values_only = false;
  for (const std::string& word : args) {
    values_only = values_only || word == "--";
    const Arg* a = nullptr;
    // More than three characters means there is a name between "--" and "=". For "--out=", six
    // characters long, the name is the three characters from position 2.
    if (!values_only && word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '=') {
      const std::string name = word.substr(2, word.size() - 3);
      for (const Arg& candidate : command.args()) {
        if (candidate.takes_value && !candidate.is_positional && candidate.long_name == name) a = &candidate;
      }
    }
    // Unknown names and flags stay as they were typed, which leaves reporting them to the parser.
    if (a == nullptr) {
      out.push_back(word);
      continue;
    }
    // One word becomes two, the name and an empty string, so the parser finds a next word to take
    // as the value.
    out.push_back("--" + a->long_name);
    out.emplace_back();
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  // Starting with one empty line means the result is never empty, and check_value relies on this
  // when it takes front() and begin() + 1. "a\nb" gives two lines.
  std::vector<std::string> out{""};
  for (const char c : text) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::string possible_values_tip(const Arg& a) {
  std::string list;
  for (const std::string& v : a.possible_values) list += (list.empty() ? "" : ", ") + v;
  return "[possible values: " + list + "]";
}

std::optional<UsageError> check_value(const Arg& a, const std::string& value) {
  // An empty list of possible values means that anything is accepted at this step. When a list
  // exists it is checked first, so the validator sees only listed values.
  if (!a.possible_values.empty() &&
      std::find(a.possible_values.begin(), a.possible_values.end(), value) == a.possible_values.end()) {
    UsageError e{"invalid value " + quote(value) + " for " + quote(a.usage_form()), {possible_values_tip(a)}};
    if (const auto near = nearest(value, a.possible_values)) e.tips.push_back("did you mean " + quote(*near) + "?");
    return e;
  }
  if (a.validator) {
    if (const auto why = a.validator(value)) {
      // A reason's further lines are tips.
      const std::vector<std::string> lines = lines_of(*why);
      UsageError e{"invalid value " + quote(value) + " for " + quote(a.usage_form()) + ": " + lines.front(),
                   {lines.begin() + 1, lines.end()}};
      return e;
    }
  }
  return std::nullopt;
}

// The parser library's argument-count errors ("--outfile: At Most 1 required but received 2", "--outfile: 1
// required OUTFILE missing", "one-file was given a disallowed flag override"), told again in our words. They
// start with one of the option's names.
std::optional<UsageError> count_mismatch(const Command& command, std::string_view what) {
  for (const Arg& a : command.args()) {
    if (a.is_positional) continue;
    std::vector<std::string> names;
    // The long name is tried with and without dashes because the library's messages use both
    // forms.
    if (!a.long_name.empty()) names.insert(names.end(), {"--" + a.long_name, a.long_name});
    if (a.short_name) names.push_back(std::string("-") + a.short_name);
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      // The text after the name keeps "--out" from matching a message about "--outfile".
      return what.starts_with(n + ": ") || what.starts_with(n + " was given");
    });
    if (!named) continue;
    const std::string form = quote(a.usage_form());
    if (what.find("flag override") != std::string_view::npos) {
      return UsageError{"the flag " + form + " takes no value", {}};
    }
    if (what.find("At Most") != std::string_view::npos) {
      return UsageError{"the argument " + form + " cannot be used more than once", {}};
    }
    // With the other two cases handled, the remaining count error is taken as a missing value.
    UsageError e{"a value is required for " + form + " but none was supplied", {}};
    if (!a.possible_values.empty()) e.tips.push_back(possible_values_tip(a));
    return e;
  }
  // Without a match the caller falls back to the library's own wording.
  return std::nullopt;
}

std::string render(const Command& command, const UsageError& e) {
  std::string out = "error: " + e.message + "\n";
  for (const std::string& t : e.tips) out += "  " + t + "\n";
  out += "\nUsage: " + command.usage() + "\n";
  out += "Try '" + command.name() + " --help' for more information.\n";
  return out;
}

// Checks the declaration's own rules over what the parser collected; the first broken rule wins.
std::optional<UsageError> check_rules(const Command& command, const Matches& m) {
  for (const Arg& a : command.args()) {
    // A present argument that takes a value has one stored, so the dereference below holds.
    // Defaults are left to a later loop in try_parse.
    if (!a.takes_value || !m.present(a.id)) continue;
    if (auto e = check_value(a, *m.value(a.id))) return e;
  }
  for (const ArgGroup& g : command.groups()) {
    std::vector<const Arg*> given;
    for (const std::string& id : g.ids) {
      if (m.present(id)) given.push_back(command.find(id));
    }
    // The two arguments named are the first two in the group's order, not in the order they were
    // typed.
    if (given.size() > 1 && !g.multiple) {
      return UsageError{
          "the argument " + quote(given[0]->usage_form()) + " cannot be used with " + quote(given[1]->usage_form()),
          {}};
    }
    if (given.empty() && g.required) {
      std::string names;
      // The ids of a required group must name declared arguments, since the result of find is
      // dereferenced here.
      for (const std::string& id : g.ids) names += (names.empty() ? "" : ", ") + command.find(id)->usage_form();
      return UsageError{"one of these arguments is required: " + names, {}};
    }
  }
  // Missing arguments are collected rather than reported at the first, so one message names them
  // all.
  std::vector<std::string> missing;
  for (const Arg& a : command.args()) {
    if (!a.is_required || m.present(a.id)) continue;
    // One present argument from required_unless is enough to lift the requirement.
    const bool lifted = std::any_of(a.required_unless.begin(), a.required_unless.end(),
                                    [&](const std::string& id) { return m.present(id); });
    if (!lifted) missing.push_back(a.usage_form());
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& s : missing) list += "\n  " + s;
    return UsageError{"the following required arguments were not provided:" + list, {}};
  }
  return std::nullopt;
}

// Gives the library its name list, such as "-o,--outfile". A bare name without dashes makes it
// register a positional.
std::string names_of(const Arg& a) {
  if (a.is_positional) return a.value_name;
  std::string names;
  if (a.short_name) names = std::string("-") + a.short_name;
  if (!a.long_name.empty()) names += (names.empty() ? "--" : ",--") + a.long_name;
  return names;
}

}  // namespace

std::variant<Matches, Finished> try_parse(const Command& command, const std::vector<std::string>& args) {
  // The formatter shares ownership of this copy, so the help text does not depend on how long the
  // caller's object lives.
  const auto shared = std::make_shared<const Command>(command);
  CLI::App app{command.about_text(), command.name()};
  app.formatter(std::make_shared<HelpFormatter>(shared));
  app.set_help_flag("-h,--help", "Print help");
  app.set_version_flag("-V", command.name() + " " + command.version_text(), "Print version");
  const std::string long_version = command.name() + " " + command.long_version_text();
  // --version prints a longer text than -V, so it is a flag of its own. Its callback throws the
  // same exception as -V, and one handler below serves both.
  app.add_flag_callback(
         "--version", [long_version] { throw CLI::CallForVersion(long_version, 0); }, "Print version")
      ->configurable(false);

  // Stable storage: the parser writes each value into its own slot.
  std::deque<std::string> slots;
  std::vector<CLI::Option*> options;
  for (const Arg& a : command.args()) {
    CLI::Option* o = nullptr;
    if (a.takes_value) {
      // The option keeps a reference to its slot. Appending to a deque leaves existing elements in
      // place, whereas a growing vector would move them and leave earlier options with dangling
      // references.
      o = app.add_option(names_of(a), slots.emplace_back(), a.help_text);
      o->type_name(a.value_name)->expected(1);
      // A second occurrence becomes an error, which count_mismatch rewords, instead of silently
      // replacing the first value.
      o->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    } else {
      o = app.add_flag(names_of(a), a.help_text);
      // Rejects "--force=false"; the resulting error is the "flag override" case of
      // count_mismatch.
      o->disable_flag_override();
    }
    // Exactly one entry is added per argument, so options[i] belongs to args()[i] when the results
    // are read.
    options.push_back(o);
  }

  const std::vector<std::string> words = split_empty_values(command, args);
  // This overload of parse takes words from the back of the vector, so they have to be handed over
  // in reverse.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  // The library's exceptions share ParseError as a base, so the specific handlers must come first.
  // Otherwise a request for help would end as a usage error.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return Finished{exit_status::success, app.help(), {}};
  } catch (const CLI::CallForVersion& e) {
    return Finished{exit_status::success, std::string(e.what()) + "\n", {}};
  } catch (const CLI::ExtrasError&) {
    return Finished{exit_status::usage_error, {}, render(command, unexpected(command, app.remaining(false)))};
  } catch (const CLI::ParseError& e) {
    const auto told = count_mismatch(command, e.what());
    return Finished{exit_status::usage_error, {}, render(command, told.value_or(UsageError{e.what(), {}}))};
  }

  Matches m;
  // Slots exist only for arguments that take a value, so they are counted separately from i. With
  // a flag, an option, a flag and an option, the values at i = 1 and i = 3 lie in slots 0 and 1.
  std::size_t slot = 0;
  for (std::size_t i = 0; i < command.args().size(); ++i) {
    const Arg& a = command.args()[i];
    const bool given = options[i]->count() > 0;
    if (!a.takes_value) {
      MatchesBuilder::set(m, a.id, true, given, std::nullopt);
      continue;
    }
    // The slot is read only when the option was given; otherwise the default is stored, which may
    // be absent too.
    std::optional<std::string> value = given ? std::optional<std::string>(slots[slot]) : a.default_value;
    ++slot;
    MatchesBuilder::set(m, a.id, false, given, std::move(value));
  }
  // Runs before the defaults are checked, so a mistake on the command line is reported ahead of a
  // bad default.
  if (const auto e = check_rules(command, m)) return Finished{exit_status::usage_error, {}, render(command, *e)};
  // A default is a value like any other: a broken default is the declaration's fault, told the same way.
  for (const Arg& a : command.args()) {
    if (!a.takes_value || m.present(a.id) || !a.default_value) continue;
    if (const auto e = check_value(a, *a.default_value))
      return Finished{exit_status::usage_error, {}, render(command, *e)};
  }
  return m;
}

namespace {
// False when not all of s reached f; errno tells why.
bool write_all(std::FILE* f, const std::string& s) {
  // Cleared first so that a failure is not explained by an error left over from an earlier call.
  errno = 0;
  const bool written = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  // fflush stands on the left so that it runs even after a short write. Errors that surface only
  // when the buffer is written out, such as a full disk, are caught this way.
  return std::fflush(f) == 0 && written;
}
}  // namespace

int finish(const Finished& f) {
  if (!write_all(stdout, f.out)) {
    // A failed write need not set errno, and EIO then gives the message a reason.
    const int error = errno != 0 ? errno : EIO;
    write_all(stderr, "Error: cannot write to standard output: " + std::string(std::strerror(error)) + "\n");
    // Output that did not arrive counts as a failure even when the status was success, so a script
    // notices truncated help.
    return exit_status::failure;
  }
  write_all(stderr, f.err);
  return f.status;
}

Matches parse_or_exit(const Command& command, int argc, const char* const* argv) {
  std::vector<std::string> args;
  // argv[0] is the program's own name and is not parsed.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  auto outcome = try_parse(command, args);
  if (auto* m = std::get_if<Matches>(&outcome)) return std::move(*m);
  // std::exit does not return, so the caller gets control back only with valid matches.
  std::exit(finish(std::get<Finished>(outcome)));
}

std::string usage_error_text(const Command& command, std::string_view message) {
  return render(command, UsageError{std::string(message), {}});
}

// For errors a program finds after parsing: the output has the same shape and status as the
// parser's own, without tips.
void exit_with_usage_error(const Command& command, std::string_view message) {
  write_all(stderr, usage_error_text(command, message));
  std::exit(exit_status::usage_error);
}

}  // namespace platform::cli
