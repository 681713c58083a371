/*
 * Writes a completion script for one of five shells from a Command declaration. The options are
 * first flattened, together with the help and version flags, into OptionView records that hold
 * what a generator needs. Bash, elvish and PowerShell share one walk that calls the four functions
 * of a CaseScript table in a fixed order, since later functions close blocks that earlier ones
 * opened. Zsh and fish instead describe each option in an item or line of its own and have
 * separate generators. Of the positionals, only the first one influences the result.
 */
#include "platform/cli/completion.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace platform::cli {

// The match is exact and case-sensitive; an unknown name gives nullopt and leaves the error to the
// caller.
std::optional<Shell> shell_from_name(std::string_view name) {
  if (name == "bash") return Shell::Bash;
  if (name == "elvish") return Shell::Elvish;
  if (name == "fish") return Shell::Fish;
  if (name == "powershell") return Shell::Powershell;
  if (name == "zsh") return Shell::Zsh;
  return std::nullopt;
}

namespace {

// What every generator needs of one option: its spellings, its help and what its value completes to.
struct OptionView {
  std::vector<std::string> spellings;  // "-o", "--outfile"
  std::string help;
  bool takes_value = false;
  ValueHint hint = ValueHint::None;
  // The closed set of accepted values or, when the argument has none, its suggestions.
  std::vector<std::string> values;
  std::vector<std::string> value_help;  // empty, or one per value
  std::string value_name;
  std::vector<std::string> conflicts;  // spellings of the options it excludes
  bool ends_parsing = false;           // help and version
};

// The short spelling comes first, and a name that is not set is left out, so the list may hold one
// entry or two.
std::vector<std::string> spellings_of(const Arg& a) {
  std::vector<std::string> s;
  if (a.short_name) s.push_back(std::string("-") + a.short_name);
  if (!a.long_name.empty()) s.push_back("--" + a.long_name);
  return s;
}

std::vector<OptionView> options_of(const Command& command) {
  std::vector<OptionView> out;
  for (const Arg& a : command.args()) {
    if (a.is_positional) continue;
    // An option without help still gets a description: the man page's.
    OptionView o{spellings_of(a),
                 a.help_text.empty() ? a.man_text : a.help_text,
                 a.takes_value,
                 a.value_hint,
                 a.possible_values.empty() ? a.value_suggestions : a.possible_values,
                 {},
                 a.value_name,
                 {},
                 false};
    // Descriptions are kept only when they pair one to one with the values, because the generators
    // index both lists with the same i. Two descriptions for three values are dropped altogether.
    if (a.value_help.size() == o.values.size()) o.value_help = a.value_help;
    for (const ArgGroup& g : command.groups()) {
      // A group that allows several members at once excludes nothing, so it adds no conflicts.
      if (g.multiple) continue;
      bool member = false;
      for (const std::string& id : g.ids) member = member || id == a.id;
      if (!member) continue;
      for (const std::string& id : g.ids) {
        if (id == a.id) continue;
        // An id that names no declared argument is passed over.
        if (const Arg* other = command.find(id)) {
          for (const std::string& s : spellings_of(*other)) o.conflicts.push_back(s);
        }
      }
    }
    out.push_back(std::move(o));
  }
  out.push_back(OptionView{{"-h", "--help"}, "Print help", false, ValueHint::None, {}, {}, {}, {}, true});
  // -V and --version are separate entries because they print different texts and so need different
  // descriptions. One entry with both spellings could carry only one.
  out.push_back(OptionView{{"-V"}, "Print version", false, ValueHint::None, {}, {}, {}, {}, true});
  out.push_back(OptionView{
      {"--version"}, "Print version with the source revision", false, ValueHint::None, {}, {}, {}, {}, true});
  return out;
}

const Arg* first_positional(const Command& command) {
  for (const Arg& a : command.args()) {
    if (a.is_positional) return &a;
  }
  return nullptr;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + items[i];
  return out;
}

// A shell identifier made of the command name.
std::string ident(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // Any other byte becomes an underscore, so "my-tool" gives "my_tool". The callers put "_" in
    // front, so a leading digit does not start the function name.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += ok ? c : '_';
  }
  return out;
}

// Single-quoted for POSIX shells: ' becomes '\''.
std::string sh_quote(std::string_view s) {
  std::string out = "'";
  // The quote is closed, an escaped quote is added and the quote is opened again: it's becomes
  // 'it'\''s'.
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool completes_files(ValueHint h) { return h == ValueHint::FilePath || h == ValueHint::DirPath; }

// bash, elvish and PowerShell first ask which option the word before the cursor is, to complete
// its value, then offer the option names: one walk over the options, each shell's words in a table.
struct OptionName {
  std::string spelling;
  std::string help;
};

struct CaseScript {
  void (*begin)(std::string_view bin, std::ostream& out);
  // The case of one option that takes a value.
  void (*value_case)(const OptionView& option, std::ostream& out);
  // Every spelling of every option, offered for a word that starts with "-".
  void (*option_names)(const std::vector<OptionName>& names, std::ostream& out);
  // `positional` is the first positional argument, or null.
  void (*end)(const Arg* positional, std::string_view bin, std::ostream& out);
};

// Drives one table from start to end. The names are gathered up front because each shell offers
// them in a single block after the value cases.
void write_case_script(const CaseScript& script, const Command& command, std::string_view bin, std::ostream& out) {
  const auto options = options_of(command);
  std::vector<OptionName> names;
  for (const auto& o : options) {
    for (const std::string& s : o.spellings) names.push_back({s, o.help});
  }
  script.begin(bin, out);
  for (const auto& o : options) {
    // An option without a value gets no case, so the word after it is completed as if it stood
    // alone.
    if (o.takes_value) script.value_case(o, out);
  }
  script.option_names(names, out);
  script.end(first_positional(command), bin, out);
}

void bash_begin(std::string_view bin, std::ostream& out) {
  // With "--opt=" before the cursor, the current word is "=" and the previous one is already the
  // option. With "--opt=ab", the previous word is "=" and the option stands two words back. IFS is
  // reduced to a newline so that a candidate containing blanks is not split.
  out << "_" << ident(bin) << R"(() {
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev=""
    (( COMP_CWORD > 0 )) && prev="${COMP_WORDS[COMP_CWORD-1]}"
    # "--opt=value" arrives split at the "=".
    if [[ "${cur}" == "=" ]]; then
        cur=""
    elif [[ "${prev}" == "=" ]] && (( COMP_CWORD > 1 )); then
        prev="${COMP_WORDS[COMP_CWORD-2]}"
    fi
    local IFS=$'\n'
    case "${prev}" in
)";
}

void bash_value_case(const OptionView& o, std::ostream& out) {
  // The spellings form one case pattern, such as "-o|--outfile)".
  out << "        " << join(o.spellings, "|") << ")\n";
  // A list of values takes precedence over a file hint; paths are completed only when there is no
  // list.
  if (completes_files(o.hint) && o.values.empty()) {
    // The filenames option tells bash that the results are paths, so that it quotes them and marks
    // directories with a slash.
    out << "            compopt -o filenames 2>/dev/null\n"
        << "            COMPREPLY=($(compgen " << (o.hint == ValueHint::DirPath ? "-d" : "-f") << " -- \"${cur}\"))\n";
  } else {
    // A value that matches none of the list gets nothing, not the file names of the fallback.
    out << "            compopt +o default +o bashdefault 2>/dev/null\n";
    // The values are joined with newlines to match the IFS set at the start of the script, which
    // keeps a value like "very fast" one candidate. An empty list writes COMPREPLY=(), so nothing
    // is offered.
    out << "            COMPREPLY=("
        << (o.values.empty() ? "" : "$(compgen -W " + sh_quote(join(o.values, "\n")) + " -- \"${cur}\")") << ")\n";
  }
  out << "            return 0\n"
      << "            ;;\n";
}

void bash_option_names(const std::vector<OptionName>& names, std::ostream& out) {
  std::vector<std::string> all;
  for (const OptionName& name : names) all.push_back(name.spelling);
  // Closing the case block here means the names are reached only when no value case has returned.
  // A word starting with "-" after "--outfile" is therefore completed as a value.
  out << "    esac\n"
      << "    if [[ \"${cur}\" == -* ]]; then\n"
      << "        COMPREPLY=($(compgen -W " << sh_quote(join(all, "\n")) << " -- \"${cur}\"))\n"
      << "        return 0\n"
      << "    fi\n";
}

void bash_end(const Arg* positional, std::string_view bin, std::ostream& out) {
  if (positional && completes_files(positional->value_hint)) {
    out << "    compopt -o filenames 2>/dev/null\n"
        << "    COMPREPLY=($(compgen -f -- \"${cur}\"))\n";
  } else {
    out << "    COMPREPLY=()\n";
  }
  // The registration names bash's own completion as the fallback for an empty COMPREPLY. It is
  // this fallback that the value cases switch off with "compopt +o".
  out << "    return 0\n"
      << "}\n\n"
      << "complete -F _" << ident(bin) << " -o bashdefault -o default " << bin << "\n";
}

constexpr CaseScript bash_script{bash_begin, bash_value_case, bash_option_names, bash_end};

// Inside a zsh _arguments item: brackets and colons of descriptions are escaped, ' closes the quote.
std::string zsh_desc(std::string_view s) {
  std::string out;
  for (const char c : s) {
    // _arguments ends a description at "]" and separates fields at ":", so "ratio 1:2" has to be
    // written as "ratio 1\:2".
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    out += c;
  }
  return out;
}

// A description inside the double quotes of a zsh value list, itself in a single-quoted item.
std::string zsh_value_desc(std::string_view s) {
  std::string out;
  for (const char c : s) {
    // These four characters stay special inside double quotes. A single quote needs the longer
    // form below, because the item around the value list is single-quoted.
    if (c == '"' || c == '$' || c == '`' || c == '\\') out += '\\';
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out;
}

std::string zsh_action(const OptionView& o) {
  // Builds the form ((value\:"description" ...)), in which the escaped colon separates a value
  // from its text. Equal lengths of the two lists were ensured in options_of.
  if (!o.value_help.empty()) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < o.values.size(); ++i) {
      items.push_back(zsh_desc(o.values[i]) + "\\:\"" + zsh_value_desc(o.value_help[i]) + "\"");
    }
    return "((" + join(items, " ") + "))";
  }
  if (!o.values.empty()) return "(" + join(o.values, " ") + ")";
  if (o.hint == ValueHint::FilePath) return "_files";
  if (o.hint == ValueHint::DirPath) return "_files -/";
  // A blank action makes zsh show the name of the value without offering any matches.
  return " ";
}

void zsh(const Command& command, std::string_view bin, std::ostream& out) {
  const std::string fn = "_" + ident(bin);
  // The #compdef line has to come first, since zsh's completion system looks there when it scans
  // for functions. Of the flags, -s allows stacked short options and -S stops option completion
  // after "--".
  out << "#compdef " << bin << "\n\n"
      << fn << "() {\n"
      << "    local curcontext=\"$curcontext\" state line\n"
      << "    _arguments -s -S -C \\\n";
  for (const auto& o : options_of(command)) {
    std::string exclusion;
    if (o.ends_parsing) {
      // This list excludes the other options and the positionals, as nothing useful can follow
      // help or version.
      exclusion = "(- *)";
    } else {
      std::vector<std::string> ex = o.conflicts;
      // With two spellings each has to exclude the other, or "-o" would still be offered after
      // "--outfile". A single spelling needs no such entry, because _arguments offers an
      // unrepeated option once.
      if (o.spellings.size() > 1) ex.insert(ex.end(), o.spellings.begin(), o.spellings.end());
      if (!ex.empty()) exclusion = "(" + join(ex, " ") + ")";
    }
    for (const std::string& s : o.spellings) {
      std::string item = exclusion + s;
      // "--outfile=" accepts the value after "=" or as the next word; "-o+" accepts it directly
      // attached or as the next word.
      if (o.takes_value) item += s.rfind("--", 0) == 0 ? "=" : "+";
      item += "[" + zsh_desc(o.help) + "]";
      if (o.takes_value) item += ":" + zsh_desc(o.value_name) + ":" + zsh_action(o);
      out << "        '" << item << "' \\\n";
    }
  }
  if (const Arg* p = first_positional(command)) {
    // A positional counts as optional under the same condition that gives it square brackets in
    // the usage line. Two colons tell _arguments that it may be left out.
    const bool optional = !p->is_required || !p->required_unless.empty();
    // A view with just the hint and the values lets zsh_action serve positionals too; value_help
    // stays empty, so the plain list form is chosen.
    OptionView view;
    view.hint = p->value_hint;
    view.values = p->possible_values.empty() ? p->value_suggestions : p->possible_values;
    out << "        '" << (optional ? "::" : ":") << zsh_desc(p->id) << " -- " << zsh_desc(p->help_text) << ":"
        << zsh_action(view) << "' \\\n";
  }
  // When zsh autoloads the file, its text runs as the function itself, funcstack[1] holds that
  // name, and the call completes at once. When the file is sourced, the name differs and the
  // function is registered with compdef.
  out << "        && return 0\n"
      << "}\n\n"
      << "if [ \"$funcstack[1]\" = \"" << fn << "\" ]; then\n"
      << "    " << fn << " \"$@\"\n"
      << "else\n"
      << "    compdef " << fn << " " << bin << "\n"
      << "fi\n";
}

std::string fish_quote(std::string_view s) {
  std::string out = "'";
  for (const char c : s) {
    // Inside single quotes fish treats just the backslash and the quote itself as special.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// One word of a list that fish expands: double-quoted, so that blanks stay inside it.
std::string fish_word(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void fish(const Command& command, std::string_view bin, std::ostream& out) {
  for (const auto& o : options_of(command)) {
    out << "complete -c " << bin;
    // fish takes the names without dashes: "--outfile" becomes "-l outfile" and "-o" becomes "-s
    // o". Both go on one line, so fish knows them as the same option.
    for (const std::string& s : o.spellings)
      out << (s.rfind("--", 0) == 0 ? " -l " + s.substr(2) : " -s " + s.substr(1));
    if (!o.help.empty()) out << " -d " << fish_quote(o.help);
    if (o.takes_value) {
      out << " -r";
      if (!o.value_help.empty()) {
        // Each value with its own description: "value<TAB>description" once fish expands the list.
        std::vector<std::string> items;
        for (std::size_t i = 0; i < o.values.size(); ++i) {
          // A value a with help b c gives "a"\t"b c". The \t stands outside the double quotes, and
          // fish_quote doubles its backslash, so it survives the first parse and becomes a tab
          // when fish expands the list.
          items.push_back(fish_word(o.values[i]) + "\\t" + fish_word(o.value_help[i]));
        }
        out << " -f -a " << fish_quote(join(items, " "));
      } else if (!o.values.empty()) {
        out << " -f -a " << fish_quote(join(o.values, " "));
      } else if (completes_files(o.hint)) {
        // -F asks for file names even where the command-wide -f written at the end has turned them
        // off.
        out << " -F";
      } else {
        out << " -f";
      }
    }
    out << "\n";
  }
  // Positionals: fish offers files unless told not to.
  const Arg* p = first_positional(command);
  if (!p || !completes_files(p->value_hint)) out << "complete -c " << bin << " -f\n";
}

// Single-quoted for elvish and PowerShell, which both write ' inside as ''.
std::string doubled_quote(std::string_view s) {
  std::string out = "'";
  // Doubling turns it's into 'it''s'.
  for (const char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> quoted_each(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  for (const std::string& s : words) quoted.push_back(doubled_quote(s));
  return quoted;
}

void elvish_begin(std::string_view bin, std::ostream& out) {
  // $words holds the command as well as the word being typed, so a previous argument exists only
  // from three words on. The branch that is never taken lets each value case begin with "} elif",
  // whichever comes first.
  out << "use str\n\nset edit:completion:arg-completer[" << bin << R"(] = {|@words|
    var current = $words[-1]
    var prev = ''
    if (> (count $words) 2) {
        set prev = $words[-2]
    }
    if (eq $true $false) {
        nop
)";
}

void elvish_value_case(const OptionView& o, std::ostream& out) {
  out << "    } elif (has-value [" << join(quoted_each(o.spellings), " ") << "] $prev) {\n";
  if (!o.values.empty()) {
    // The values are put out unfiltered; elvish matches them against the typed word itself.
    for (const std::string& v : o.values) out << "        put " << doubled_quote(v) << "\n";
  } else if (completes_files(o.hint)) {
    out << "        edit:complete-filename $current\n";
  } else {
    out << "        nop\n";
  }
}

void elvish_option_names(const std::vector<OptionName>& names, std::ostream& out) {
  out << "    } elif (str:has-prefix $current '-') {\n";
  for (const auto& [s, help] : names) {
    // The spelling is what gets inserted, while the display text adds the help, as in "--force
    // (Overwrite)".
    out << "        edit:complex-candidate " << doubled_quote(s)
        << " &display=" << doubled_quote(help.empty() ? s : s + "  (" + help + ")") << "\n";
  }
}

void elvish_end(const Arg* positional, std::string_view, std::ostream& out) {
  out << "    } else {\n"
      << (positional && completes_files(positional->value_hint) ? "        edit:complete-filename $current\n"
                                                                : "        nop\n")
      << "    }\n"
      << "}\n";
}

constexpr CaseScript elvish_script{elvish_begin, elvish_value_case, elvish_option_names, elvish_end};

void powershell_begin(std::string_view bin, std::ostream& out) {
  // The loop keeps the last element that ends before the cursor. The word being typed ends at the
  // cursor, so -lt leaves it out and $prev is the word before it.
  out << "using namespace System.Management.Automation\n\n"
      << "Register-ArgumentCompleter -Native -CommandName " << doubled_quote(bin) << R"( -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    # The word before the one being completed.
    $prev = ''
    foreach ($element in $commandAst.CommandElements) {
        if ($element.Extent.EndOffset -lt $cursorPosition) { $prev = $element.ToString() }
    }
    $completions = @()
    switch ($prev) {
)";
}

void powershell_value_case(const OptionView& o, std::ostream& out) {
  out << "        { $_ -in @(" << join(quoted_each(o.spellings), ", ") << ") } {\n";
  if (o.values.empty()) {
    // No result lets PowerShell fall back to completing paths.
    out << "            return\n";
  } else {
    for (const std::string& v : o.values) {
      // The four arguments are the inserted text, the text in the list, the kind of result and the
      // tooltip.
      out << "            $completions += [CompletionResult]::new(" << doubled_quote(v) << ", " << doubled_quote(v)
          << ", [CompletionResultType]::ParameterValue, " << doubled_quote(v) << ")\n";
    }
    // Returning here keeps option names out of the values. The filter is needed because PowerShell
    // shows what a native completer returns without matching it.
    out << "            return $completions | Where-Object { $_.CompletionText -like \"$wordToComplete*\" }\n";
  }
  out << "        }\n";
}

void powershell_option_names(const std::vector<OptionName>& names, std::ostream& out) {
  out << "    }\n"
      << "    if (-not $wordToComplete.StartsWith('-')) { return }\n";
  for (const auto& [s, help] : names) {
    // The spelling stands in for missing help because CompletionResult does not accept an empty
    // tooltip.
    out << "    $completions += [CompletionResult]::new(" << doubled_quote(s) << ", " << doubled_quote(s)
        << ", [CompletionResultType]::ParameterName, " << doubled_quote(help.empty() ? s : help) << ")\n";
  }
}

// Positionals complete to paths: PowerShell's own fallback.
void powershell_end(const Arg*, std::string_view, std::ostream& out) {
  out << "    $completions | Where-Object { $_.CompletionText -like \"$wordToComplete*\" }\n"
      << "}\n";
}

constexpr CaseScript powershell_script{powershell_begin, powershell_value_case, powershell_option_names,
                                       powershell_end};

}  // namespace

// bin_name is the name that the scripts register for; it is independent of the command's own name.
void write_completion(const Command& command, Shell shell, std::string_view bin_name, std::ostream& out) {
  switch (shell) {
    case Shell::Bash:
      return write_case_script(bash_script, command, bin_name, out);
    case Shell::Elvish:
      return write_case_script(elvish_script, command, bin_name, out);
    case Shell::Fish:
      return fish(command, bin_name, out);
    case Shell::Powershell:
      return write_case_script(powershell_script, command, bin_name, out);
    case Shell::Zsh:
      return zsh(command, bin_name, out);
  }
}

}  // namespace platform::cli
