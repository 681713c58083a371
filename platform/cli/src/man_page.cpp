#include "platform/cli/man_page.hpp"

#include <algorithm>
#include <ostream>
#include <string>

namespace platform::cli {

namespace {

// Text for a roff line: backslashes and hyphens escaped, and no line may start as a control line.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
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

std::string bold(std::string_view s) {
  return "\\fB" + roff(s) + "\\fR";
}
std::string italic(std::string_view s) {
  return "\\fI" + roff(s) + "\\fR";
}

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
    const bool required = a.is_required && a.required_unless.empty();
    return (required ? "<" : "[") + italic(a.value_name) + (required ? ">" : "]");
  }
  std::string tag;
  if (a.short_name) tag = bold(std::string("-") + a.short_name);
  if (!a.long_name.empty()) tag += (tag.empty() ? "" : ", ") + bold("--" + a.long_name);
  if (a.takes_value) tag += " " + italic(a.value_name);
  return tag;
}

std::string synopsis_of(const Arg& a) {
  if (a.is_positional) return tag_of(a);
  std::string names;
  if (a.short_name) names = bold(std::string("-") + a.short_name);
  if (!a.long_name.empty()) names += (names.empty() ? "" : "|") + bold("--" + a.long_name);
  if (a.takes_value) names += " " + italic(a.value_name);
  return "[" + names + "]";
}

void paragraph(std::ostream& out, const std::string& tag, const std::string& text) {
  out << ".TP\n" << tag << "\n";
  if (!text.empty()) out << roff(text) << "\n";
}

std::string description_of(const Arg& a) {
  std::string text = a.help_text;
  const auto append = [&](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
  if (a.default_value) append("[default: " + *a.default_value + "]");
  if (!a.possible_values.empty()) {
    std::string list;
    for (const std::string& v : a.possible_values) list += (list.empty() ? "" : ", ") + v;
    append("[possible values: " + list + "]");
  }
  return text;
}

}  // namespace

void write_man_page(const Command& command, std::ostream& out) {
  const std::string& about = command.about_text();
  out << ".TH " << upper(command.name()) << " 1 \"\" \"" << roff(command.name() + " " + command.version_text())
      << "\" \"User Commands\"\n";
  out << ".SH NAME\n" << roff(command.name()) << (about.empty() ? "" : " \\- " + roff(about)) << "\n";

  out << ".SH SYNOPSIS\n" << bold(command.name());
  // Arguments of an exclusive group are shown together, as alternatives, where the first of them stands.
  std::vector<const ArgGroup*> shown;
  for (const Arg& a : command.args()) {
    const ArgGroup* group = nullptr;
    for (const ArgGroup& g : command.groups()) {
      if (!g.multiple && std::find(g.ids.begin(), g.ids.end(), a.id) != g.ids.end()) group = &g;
    }
    if (group == nullptr) {
      out << " " << synopsis_of(a);
      continue;
    }
    if (std::find(shown.begin(), shown.end(), group) != shown.end()) continue;
    shown.push_back(group);
    std::string alternatives;
    for (const std::string& id : group->ids) {
      const Arg* member = command.find(id);
      if (member == nullptr) continue;
      const std::string one = synopsis_of(*member);
      alternatives += (alternatives.empty() ? "" : "|") + one.substr(1, one.size() - 2);
    }
    out << " [" << alternatives << "]";
  }
  out << " [" << bold("-h") << "|" << bold("--help") << "] [" << bold("-V") << "|" << bold("--version") << "]\n";

  const std::string description = command.long_about_text().value_or(about);
  if (!description.empty()) out << ".SH DESCRIPTION\n" << roff(description) << "\n";

  for (const std::string& heading : command.headings()) {
    out << ".SH \"" << roff(upper(heading)) << "\"\n";
    for (const Arg& a : command.args()) {
      if (command.heading_of(a) == heading) paragraph(out, tag_of(a), description_of(a));
    }
    if (heading == kOptionsHeading) {
      paragraph(out, bold("-h") + ", " + bold("--help"), "Print help");
      paragraph(out, bold("-V") + ", " + bold("--version"), "Print version (--version adds the source revision)");
    }
  }

  if (!command.version_text().empty()) out << ".SH VERSION\n" << roff("v" + command.version_text()) << "\n";
  if (!command.author_text().empty()) out << ".SH AUTHORS\n" << roff(command.author_text()) << "\n";
}

}  // namespace platform::cli
