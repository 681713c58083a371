/*
 * Builds the declaration of a command line and answers the questions that the parser, help, man
 * page and completion output ask of it. The factories make an Arg in one of three shapes, and the
 * chained setters move their argument into the Command and return that same Command. Arguments and
 * groups keep the order in which they were added. That order is what the lookups, the heading list
 * and the usage line walk, so it decides which of two equal ids is found and how sections are
 * listed.
 */
#include "platform/cli/command.hpp"

#include <algorithm>
#include <utility>

namespace platform::cli {

Arg Arg::positional(std::string id, std::string value_name) {
  Arg a;
  a.id = std::move(id);
  a.is_positional = true;
  a.value_name = std::move(value_name);
  return a;
}

Arg Arg::option(std::string id, char short_name, std::string long_name, std::string value_name) {
  Arg a;
  a.id = std::move(id);
  a.short_name = short_name;
  a.long_name = std::move(long_name);
  a.value_name = std::move(value_name);
  return a;
}

Arg Arg::flag(std::string id, std::string long_name) {
  Arg a;
  a.id = std::move(id);
  a.long_name = std::move(long_name);
  // The other two factories leave takes_value at its default; this one has to clear it, because
  // parser, help and completion branch on it.
  a.takes_value = false;
  return a;
}

std::string Arg::display_name() const {
  if (is_positional) return value_name;
  if (!long_name.empty()) return "--" + long_name;
  return std::string("-") + short_name;
}

std::string Arg::usage_form() const {
  // Angle brackets mark a positional that must be given. An entry in required_unless means another
  // argument can stand in for it, so a required FILE shows as "<FILE>" without such an entry and
  // as "[FILE]" with one.
  if (is_positional)
    return (is_required && required_unless.empty() ? "<" : "[") + value_name +
           (is_required && required_unless.empty() ? ">" : "]");
  std::string form = display_name();
  if (takes_value) form += " <" + value_name + ">";
  return form;
}

#ifndef KIV_SOURCE_DATE
#define KIV_SOURCE_DATE ""
#endif

Command::Command(std::string name) : name_(std::move(name)) { man_.date = KIV_SOURCE_DATE; }

// The comma expression assigns first and then yields *this, which is what lets the setters be
// chained.
Command& Command::about(std::string text) { return about_ = std::move(text), *this; }
Command& Command::long_about(std::optional<std::string> text) { return long_about_ = std::move(text), *this; }
Command& Command::version(std::string text) { return version_ = std::move(text), *this; }
Command& Command::long_version(std::string text) { return long_version_ = std::move(text), *this; }
Command& Command::author(std::string text) { return author_ = std::move(text), *this; }
Command& Command::arg(Arg a) { return args_.push_back(std::move(a)), *this; }
Command& Command::group(ArgGroup g) { return groups_.push_back(std::move(g)), *this; }

Command& Command::flag(std::string id, std::string long_name, std::string value_name, std::string help,
                       std::string heading) {
  Arg a = Arg::flag(std::move(id), std::move(long_name));
  a.value_name = std::move(value_name);
  a.help(std::move(help)).heading(std::move(heading));
  return arg(std::move(a));
}

Command& Command::exclusive_group(std::string name, std::vector<std::string> ids, bool multiple, bool required) {
  return group(ArgGroup{std::move(name), std::move(ids), multiple, required});
}

// A linear search that returns the first match, or null when no argument has the id. The pointer
// refers into args_, so the command keeps ownership.
const Arg* Command::find(std::string_view id) const {
  const auto it = std::find_if(args_.begin(), args_.end(), [&](const Arg& a) { return a.id == id; });
  return it == args_.end() ? nullptr : &*it;
}

Arg* Command::find(std::string_view id) { return const_cast<Arg*>(std::as_const(*this).find(id)); }

std::string Command::heading_of(const Arg& a) const {
  if (!a.help_heading.empty()) return a.help_heading;
  return a.is_positional ? arguments_heading : options_heading;
}

std::vector<std::string> Command::headings() const {
  std::vector<std::string> out;
  const auto add = [&](const std::string& h) {
    if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
  };
  // Headings of positionals come first even when an option was declared before them, hence two
  // passes over the same list.
  for (const Arg& a : args_) {
    if (a.is_positional) add(heading_of(a));
  }
  // The help and version flags are listed under the default heading, so it always exists.
  bool options_added = false;
  for (const Arg& a : args_) {
    if (a.is_positional) continue;
    add(heading_of(a));
    options_added = options_added || heading_of(a) == options_heading;
  }
  if (!options_added) add(options_heading);
  return out;
}

std::string Command::usage() const {
  // Options are summed up as [OPTIONS] and only positionals are spelled out, as in "tool [OPTIONS]
  // <FILE>".
  std::string out = name_ + " [OPTIONS]";
  for (const Arg& a : args_) {
    if (a.is_positional) out += " " + a.usage_form();
  }
  return out;
}

}  // namespace platform::cli
