// A program's command line, declared once: parsing, help, version, the man page and the shell
// completions are all derived from this one description.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::cli {

// What a shell should offer for a value.
enum class ValueHint { None, FilePath, DirPath };

// One argument. Build with positional/option/flag and the chainable setters.
struct Arg {
  // Returns the reason a value is refused, or nothing when it is accepted.
  using Validator = std::function<std::optional<std::string>(const std::string& value)>;

  std::string id;
  std::string long_name;  // without the leading "--"; empty for a positional
  char short_name = 0;    // 0: none
  bool is_positional = false;
  bool takes_value = true;  // false for a flag
  std::string value_name;
  std::string help_text;
  std::string man_text;  // the man page's description when it says more than the help; empty: help_text
  std::optional<std::string> default_value;
  std::vector<std::string> possible_values;    // empty: any value
  std::vector<std::string> value_suggestions;  // offered by completions, not enforced
  std::vector<std::string> value_help;         // what each of those values (possible or suggested) means, in order
  ValueHint value_hint = ValueHint::None;
  std::string help_heading;  // empty: "Arguments" for positionals, "Options" for the rest
  bool is_required = false;
  std::vector<std::string> required_unless;  // ids of arguments whose presence lifts the requirement
  Validator validator;

  static Arg positional(std::string id, std::string value_name);
  static Arg option(std::string id, char short_name, std::string long_name, std::string value_name);
  static Arg flag(std::string id, std::string long_name);

  Arg& help(std::string text) { return help_text = std::move(text), *this; }
  Arg& man(std::string text) { return man_text = std::move(text), *this; }
  Arg& default_val(std::string value) { return default_value = std::move(value), *this; }
  Arg& suggest(std::vector<std::string> v) {
    value_suggestions = std::move(v);
    return *this;
  }
  Arg& values(std::vector<std::string> v) { return possible_values = std::move(v), *this; }
  Arg& describe_values(std::vector<std::string> v) { return value_help = std::move(v), *this; }
  Arg& hint(ValueHint h) { return value_hint = h, *this; }
  Arg& heading(std::string h) { return help_heading = std::move(h), *this; }
  Arg& short_form(char c) { return short_name = c, *this; }
  Arg& required(bool r = true) { return is_required = r, *this; }
  Arg& required_unless_present(std::vector<std::string> ids) { return required_unless = std::move(ids), *this; }
  Arg& validate(Validator v) { return validator = std::move(v), *this; }

  // "--outfile" or "-o" or the value name of a positional: how messages name the argument.
  std::string display_name() const;
  // "--outfile <OUTFILE>", "[TAR_FILE]", "<ZIP_FILE>", "--one-file".
  std::string usage_form() const;
};

// Arguments of which at most one may be given (unless multiple); required: at least one.
struct ArgGroup {
  std::string name;
  std::vector<std::string> ids;
  bool multiple = false;
  bool required = false;
};

// What only the man page shows: examples, exit statuses, references and sections of plain text.
struct ManPage {
  struct Example {
    std::string text;                // what it does, a sentence
    std::vector<std::string> lines;  // shown as typed
  };
  struct Section {
    std::string title;
    std::vector<std::string> paragraphs;
  };
  int section = 1;
  std::string date;                // of .TH, "YYYY-MM-DD"
  std::vector<Section> sections;   // after DESCRIPTION
  std::vector<Arg> extra_options;  // listed under OPTIONS though the parser does not declare them
  std::vector<std::pair<int, std::string>> exit_statuses;
  std::vector<Example> examples;
  std::vector<std::string> see_also;  // "zip2kiv(1)"
};

class Command {
 public:
  explicit Command(std::string name);

  Command& about(std::string text);
  Command& long_about(std::optional<std::string> text);
  Command& version(std::string text);
  Command& long_version(std::string text);
  Command& author(std::string text);
  Command& arg(Arg a);
  Command& group(ArgGroup g);
  ManPage& man_page() { return man_; }

  // The builder calls that shared argument groups rely on (a flag without value, default false, and an
  // exclusive group over declared ids).
  Command& flag(std::string id, std::string long_name, std::string value_name, std::string help, std::string heading);
  Command& exclusive_group(std::string name, std::vector<std::string> ids, bool multiple, bool required);

  const std::string& name() const { return name_; }
  const std::string& about_text() const { return about_; }
  const std::optional<std::string>& long_about_text() const { return long_about_; }
  const std::string& version_text() const { return version_; }
  const std::string& long_version_text() const { return long_version_; }
  const std::string& author_text() const { return author_; }
  const std::vector<Arg>& args() const { return args_; }
  const std::vector<ArgGroup>& groups() const { return groups_; }
  const ManPage& man_page() const { return man_; }

  // Null when no argument has this id.
  const Arg* find(std::string_view id) const;
  Arg* find(std::string_view id);
  // Headings in the order of their first argument; positionals first.
  std::vector<std::string> headings() const;
  std::string heading_of(const Arg& a) const;
  // "Usage: tar2kiv [OPTIONS] [TAR_FILE]" without the "Usage: ".
  std::string usage() const;

 private:
  std::string name_;
  std::string about_;
  std::optional<std::string> long_about_;
  std::string version_;
  std::string long_version_;
  std::string author_;
  std::vector<Arg> args_;
  std::vector<ArgGroup> groups_;
  ManPage man_;
};

inline constexpr const char* arguments_heading = "Arguments";
inline constexpr const char* options_heading = "Options";

}  // namespace platform::cli
