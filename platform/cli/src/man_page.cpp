/*
 * Writes a man page in roff from the same declaration that drives the parser. The sections follow
 * a fixed order from the title line to the authors, and optional ones are left out when they have
 * no content. Running text goes to filled(), which escapes it word by word and breaks it into
 * short lines, so it must arrive unescaped. Tags made by bold(), italic() and tag_of() already
 * carry markup and are written unchanged; escaping them again would print the markup.
 */
#include "platform/cli/man_page.hpp"

#include <algorithm>
#include <ostream>
#include <string>

namespace platform::cli {

namespace {

// Input lines stay within this many bytes, as man page linters ask.
constexpr std::size_t line_bytes = 78;

// Text for a roff line: backslashes and hyphens escaped, and no line may start as a control line.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    // "\&" has no width but is no control character, so a line ".TH" is printed as text instead of
    // being run as a request. The flag starts out true because the text may be placed at the start
    // of a line.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A paragraph of filled text as short input lines, broken at blanks; roff joins them again.
std::string filled(std::string_view text) {
  std::string out;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    // An option name is never hyphenated.
    const std::string word = (raw.size() > 1 && raw.starts_with('-') ? "\\%" : "") + roff(raw);
    // The 1 is the joining blank, and the length counts escapes. On a line of 70 bytes a word of 7
    // still fits, making 78, while one of 8 starts a new line. A word longer than the limit is not
    // cut but gets a line to itself.
    if (!line.empty() && line.size() + 1 + word.size() > line_bytes) {
      out += line + "\n";
      line.clear();
    }
    // roff() guards each word's start, so none starts a line as a request.
    line += line.empty() ? word : " " + word;
    start = end + 1;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

// Each helper returns to the roman font at its end, so the pieces can be joined in any order.
std::string bold(std::string_view s) { return "\\fB" + roff(s) + "\\fR"; }
std::string italic(std::string_view s) { return "\\fI" + roff(s) + "\\fR"; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// "\fB\-o\fR, \fB\-\-outfile\fR \fIOUTFILE\fR" for the paragraph tag.
std::string tag_of(const Arg& a) {
  if (a.is_positional) {
    // The same condition as in Arg::usage_form, so man page and usage line bracket a positional
    // alike.
    const bool required = a.is_required && a.required_unless.empty();
    return (required ? "<" : "[") + italic(a.value_name) + (required ? ">" : "]");
  }
  std::string tag;
  if (a.short_name) tag = bold(std::string("-") + a.short_name);
  if (!a.long_name.empty()) tag += (tag.empty() ? "" : ", ") + bold("--" + a.long_name);
  if (a.takes_value) tag += " " + italic(a.value_name);
  return tag;
}

// One item of the synopsis; its blanks do not break.
std::string synopsis_of(const Arg& a) {
  if (a.is_positional) return tag_of(a);
  std::string names;
  if (a.short_name) names = bold(std::string("-") + a.short_name);
  if (!a.long_name.empty()) names += (names.empty() ? "" : "|") + bold("--" + a.long_name);
  // A backslash followed by a blank is a space at which roff does not break the line, so an option
  // stays with its value.
  if (a.takes_value) names += "\\ " + italic(a.value_name);
  return "[" + names + "]";
}

void paragraph(std::ostream& out, const std::string& tag, const std::string& text) {
  // .TP takes the next input line as the tag, so the tag has to fit on one line.
  out << ".TP\n" << tag << "\n";
  if (!text.empty()) out << filled(text);
}

std::string description_of(const Arg& a) {
  // The longer man text is preferred here and the short help is the substitute; completion scripts
  // choose the other way round.
  std::string text = a.man_text.empty() ? a.help_text : a.man_text;
  const auto append = [&](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
  if (a.default_value) append("[default: " + *a.default_value + "]");
  if (!a.possible_values.empty()) {
    std::string list;
    for (const std::string& v : a.possible_values) list += (list.empty() ? "" : ", ") + v;
    append("[possible values: " + list + "]");
  }
  return text;
}

void write_synopsis(const Command& command, std::ostream& out) {
  // A synopsis is neither filled to the right margin nor hyphenated.
  out << ".SH SYNOPSIS\n.nh\n.ad l\n" << bold(command.name()) << "\n";
  // Arguments of an exclusive group are shown together, as alternatives, where the first of them stands.
  std::vector<const ArgGroup*> shown;
  for (const Arg& a : command.args()) {
    const ArgGroup* group = nullptr;
    for (const ArgGroup& g : command.groups()) {
      // The search does not stop at a match, so an argument in several exclusive groups is shown
      // with the last of them.
      if (!g.multiple && std::find(g.ids.begin(), g.ids.end(), a.id) != g.ids.end()) group = &g;
    }
    if (group == nullptr) {
      out << synopsis_of(a) << "\n";
      continue;
    }
    // The group was written in full at its first member, so later members add nothing.
    if (std::find(shown.begin(), shown.end(), group) != shown.end()) continue;
    shown.push_back(group);
    std::string alternatives;
    for (const std::string& id : group->ids) {
      const Arg* member = command.find(id);
      if (member == nullptr) continue;
      const std::string one = synopsis_of(*member);
      // Cuts off the bracket at each end, which is one character on either side for options and
      // positionals alike. "[-a]" and "[-b]" thus become "[-a|-b]", leaving the markup aside.
      alternatives += (alternatives.empty() ? "" : "|") + one.substr(1, one.size() - 2);
    }
    out << "[" << alternatives << "]\n";
  }
  for (const Arg& a : command.man_page().extra_options) out << synopsis_of(a) << "\n";
  out << "[" << bold("-h") << "|" << bold("--help") << "]\n[" << bold("-V") << "|" << bold("--version") << "]\n";
  out << ".ad\n.hy\n";
}

void write_examples(const ManPage& man, std::ostream& out) {
  if (man.examples.empty()) return;
  out << ".SH EXAMPLES\n";
  for (const ManPage::Example& e : man.examples) {
    // The heading already starts a paragraph, so .PP is written only before later examples.
    // Between .EX and .EE roff keeps line breaks, which is why the example lines are escaped but
    // not filled.
    out << (&e == &man.examples.front() ? "" : ".PP\n") << filled(e.text) << ".PP\n.RS 4\n.EX\n";
    for (const std::string& line : e.lines) out << roff(line) << "\n";
    out << ".EE\n.RE\n";
  }
}

}  // namespace

void write_man_page(const Command& command, std::ostream& out) {
  const std::string& about = command.about_text();
  const ManPage& man = command.man_page();
  out << ".TH " << upper(command.name()) << " " << man.section << " " << man.date << " \""
      << roff(command.name() + " " + command.version_text()) << "\" \""
      << (man.section == 8 ? "System Administration" : "User Commands") << "\"\n";
  // "name - description" is the form that man page indexers read from this section, and filled()
  // turns the lone hyphen into the "\-" they expect.
  out << ".SH NAME\n" << filled(about.empty() ? command.name() : command.name() + " - " + about);
  write_synopsis(command, out);

  const std::string description = command.long_about_text().value_or(about);
  if (!description.empty()) out << ".SH DESCRIPTION\n" << filled(description);
  for (const ManPage::Section& section : man.sections) {
    out << ".SH \"" << roff(upper(section.title)) << "\"\n";
    for (std::size_t i = 0; i < section.paragraphs.size(); ++i) {
      out << (i == 0 ? "" : ".PP\n") << filled(section.paragraphs[i]);
    }
  }

  for (const std::string& heading : command.headings()) {
    out << ".SH \"" << roff(upper(heading)) << "\"\n";
    for (const Arg& a : command.args()) {
      if (command.heading_of(a) == heading) paragraph(out, tag_of(a), description_of(a));
    }
    if (heading == options_heading) {
      // Extra options are described and listed in the synopsis here, but they are not part of the
      // command's args(), which is what the parser registers.
      for (const Arg& a : man.extra_options) paragraph(out, tag_of(a), description_of(a));
      paragraph(out, bold("-h") + ", " + bold("--help"), "Print help");
      paragraph(out, bold("-V") + ", " + bold("--version"), "Print version (--version adds the source revision)");
    }
  }

  if (!man.exit_statuses.empty()) {
    out << ".SH \"EXIT STATUS\"\n";
    for (const auto& [status, meaning] : man.exit_statuses) paragraph(out, std::to_string(status), meaning);
  }
  write_examples(man, out);
  if (!man.see_also.empty()) {
    out << ".SH \"SEE ALSO\"\n";
    for (std::size_t i = 0; i < man.see_also.size(); ++i) {
      // "zip2kiv(1)" as ".BR zip2kiv (1),".
      const std::string& ref = man.see_also[i];
      const std::size_t paren = ref.find('(');
      // .BR alternates bold and roman, so the name is bold and the "(1)" is not. Each reference
      // must contain a "(", because substr throws when the position is npos.
      out << ".BR " << roff(ref.substr(0, paren)) << " " << roff(ref.substr(paren))
          << (i + 1 < man.see_also.size() ? "," : "") << "\n";
    }
  }
  if (!command.version_text().empty()) out << ".SH VERSION\n" << roff("v" + command.version_text()) << "\n";
  if (!command.author_text().empty()) out << ".SH AUTHORS\n" << roff(command.author_text()) << "\n";
}

}  // namespace platform::cli
