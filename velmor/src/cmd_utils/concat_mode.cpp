/*
 * Reads the concat-mode flags through a lookup function and turns them into the enum the creator
 * takes. Should more than one flag be true, the conversion picks by priority: one file, then two
 * files, then multiple files.
 */
#include "velmor/cmd_utils/concat_mode.hpp"

#include "velmor/bases/internal_failure.hpp"

namespace velmor::cmd_utils {

MissingArgument::MissingArgument(std::string_view id)
    : std::runtime_error("The following required argument was not provided: " + std::string(id)) {}

ConcatMode ConcatMode::from_arg_matches_mut(const FlagLookup& flag_value) {
  const auto read = [&](const FlagDecl& f) {
    const std::optional<bool> v = flag_value(f.id);
    // A flag the lookup has no value for is an error, while a stored false is a normal answer.
    if (!v) throw MissingArgument(f.id);
    return *v;
  };
  ConcatMode mode;
  mode.one_file = read(flags[0]);
  mode.two_files = read(flags[1]);
  mode.multiple_files = read(flags[2]);
  return mode;
}

creator::basic_creator::ConcatMode to_basic_concat_mode(const ConcatMode& mode) {
  using creator::basic_creator::ConcatMode;
  if (mode.one_file) return ConcatMode::OneFile;
  if (mode.two_files) return ConcatMode::TwoFiles;
  if (mode.multiple_files) return ConcatMode::MultipleFiles;
  bases::internal_failure("a concat-mode group with no flag set cannot be converted");
}

}  // namespace velmor::cmd_utils
