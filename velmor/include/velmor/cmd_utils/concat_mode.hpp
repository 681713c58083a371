// The three concat-mode flags shared by the converters, kept free of any command-line library:
// the data of the flags, a way to declare them on a command, and the reading back of a parsed line.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/creator/basic_creator/concat_mode.hpp"

namespace velmor::cmd_utils {

struct FlagDecl {
  std::string_view id;
  std::string_view long_name;
  std::string_view value_name;
  std::string_view help;
};

// A command line that lacks one of the flags; a command-line error (exit status 2) for the program.
class MissingArgument : public std::runtime_error {
 public:
  explicit MissingArgument(std::string_view id);
};

struct ConcatMode {
  static constexpr std::string_view group_name = "ConcatMode";
  static constexpr std::string_view heading = "Advanced options";
  static constexpr std::string_view about = "Parse different flags to select the concat mode";
  static constexpr std::array<FlagDecl, 3> flags{{
      {"one_file", "one-file", "ONE_FILE", "Create only one file (default)"},
      {"two_files", "two-files", "TWO_FILES", "Create two files (a content pack and other)"},
      {"multiple_files", "multiple-files", "MULTIPLE_FILES", "Create mulitples files (one per pack)"},
  }};

  bool one_file = false;
  bool two_files = false;
  bool multiple_files = false;

  // Declares the group on a command builder that offers
  //   flag(id, long_name, value_name, help, heading)       a flag without value, default false
  //   exclusive_group(name, ids, multiple, required)       at most one of ids unless multiple
  //   about(text) and long_about(std::optional<std::string>)
  // The command sets its own descriptions afterwards.
  template <class Command>
  static void augment_args(Command& command) {
    std::array<std::string, flags.size()> ids;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      const FlagDecl& f = flags[i];
      command.flag(std::string(f.id), std::string(f.long_name), std::string(f.value_name), std::string(f.help),
                   std::string(heading));
      ids[i] = std::string(f.id);
    }
    command.exclusive_group(std::string(group_name), std::vector<std::string>(ids.begin(), ids.end()), false, false);
    command.about(std::string(about));
    command.long_about(std::nullopt);
  }

  // flag_value(id): the flag's parsed value, empty when the parsed line does not hold the flag.
  // Throws MissingArgument for such a flag.
  using FlagLookup = std::function<std::optional<bool>(std::string_view id)>;
  static ConcatMode from_arg_matches_mut(const FlagLookup& flag_value);

  bool any_set() const { return one_file || two_files || multiple_files; }
};

// The first set flag in the order one_file, two_files, multiple_files decides. Converting a group with no
// flag set is an internal failure: callers use the one-file mode without converting.
creator::basic_creator::ConcatMode to_basic_concat_mode(const ConcatMode& mode);

}  // namespace velmor::cmd_utils
