/*
 * Renders the help text: a description, the usage line, then one section of aligned rows per
 * heading. Rows are first gathered under the headings in the order the command gives them. The
 * width of the left column is then measured over all sections, and the text is written last
 * because the padding depends on that width.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/cli/parse.hpp"

namespace platform::cli {

namespace {

struct Row {
  std::string left;
  std::string right;
};

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

Row row_of(const Arg& a) {
  Row r;
  if (a.is_positional) {
    r.left = a.usage_form();
  } else {
    // Four blanks take the place of "-o, ", so that long names line up whether or not there is a
    // short one.
    r.left = a.short_name ? std::string("-") + a.short_name + (a.long_name.empty() ? "" : ", ") : "    ";
    if (!a.long_name.empty()) r.left += "--" + a.long_name;
    if (a.takes_value) r.left += " <" + a.value_name + ">";
  }
  r.right = a.help_text;
  const auto append = [&](const std::string& s) { r.right += (r.right.empty() ? "" : " ") + s; };
  if (a.default_value) append("[default: " + *a.default_value + "]");
  if (!a.possible_values.empty()) append("[possible values: " + join(a.possible_values, ", ") + "]");
  return r;
}

}  // namespace

std::string help_text(const Command& command) {
  std::vector<std::pair<std::string, std::vector<Row>>> sections;
  for (const std::string& h : command.headings()) sections.emplace_back(h, std::vector<Row>{});
  // A heading not yet listed gets a section at the end. Adding one may move the others, so a
  // returned reference is good only until the next new heading.
  const auto section = [&](const std::string& heading) -> std::vector<Row>& {
    for (auto& [h, rows] : sections) {
      if (h == heading) return rows;
    }
    return sections.emplace_back(heading, std::vector<Row>{}).second;
  };
  for (const Arg& a : command.args()) section(command.heading_of(a)).push_back(row_of(a));
  auto& options = section(options_heading);
  options.push_back({"-h, --help", "Print help"});
  options.push_back({"-V, --version", "Print version (--version adds the source revision)"});

  std::size_t width = 0;
  for (const auto& [h, rows] : sections) {
    for (const Row& r : rows) width = std::max(width, r.left.size());
  }

  std::string out = command.long_about_text().value_or(command.about_text());
  if (!out.empty()) out += "\n\n";
  out += "Usage: " + command.usage() + "\n";
  for (const auto& [heading, rows] : sections) {
    if (rows.empty()) continue;
    out += "\n" + heading + ":\n";
    for (const Row& r : rows) {
      std::string line = "  " + r.left;
      // With a width of 12, a left part of 8 gets 6 blanks and one of 12 gets 2, so the right
      // column starts at the same place.
      if (!r.right.empty()) line += std::string(width - r.left.size() + 2, ' ') + r.right;
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace platform::cli
