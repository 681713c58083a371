// Parsing a command line against its declaration. Help and version end the program with status 0,
// every command-line error with status 2 after the message and the usage on standard error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/cli/exit_status.hpp"

namespace platform::cli {

class Matches {
 public:
  // Given on the command line (a default does not count).
  bool present(std::string_view id) const;
  // The given value, else the default, else nothing.
  std::optional<std::string> value(std::string_view id) const;
  // A flag's value: whether it was given. Nothing when no flag has this id.
  std::optional<bool> flag_value(std::string_view id) const;
  bool flag(std::string_view id) const { return flag_value(id).value_or(false); }

 private:
  friend class MatchesBuilder;
  struct Entry {
    bool is_flag = false;
    bool given = false;
    std::optional<std::string> value;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// What a parse that ends the program leaves: help or version on out (status 0), or an error on err.
struct Finished {
  int status = 0;
  std::string out;
  std::string err;
};

// args excludes the program name.
std::variant<Matches, Finished> try_parse(const Command& command, const std::vector<std::string>& args);

// Writes what a finished parse leaves and returns the exit status: exit_status::failure, after a
// message on standard error, when the help or version text cannot be written.
int finish(const Finished& finished);

// Prints and exits for help, version and errors.
Matches parse_or_exit(const Command& command, int argc, const char* const* argv);

// An error found by the program after parsing, in the layout of the parser's own errors.
std::string usage_error_text(const Command& command, std::string_view message);
[[noreturn]] void exit_with_usage_error(const Command& command, std::string_view message);

// The help text (-h and --help show the same).
std::string help_text(const Command& command);

}  // namespace platform::cli
