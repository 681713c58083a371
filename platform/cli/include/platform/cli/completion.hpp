// Shell completion scripts of a command.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cli/command.hpp"

namespace platform::cli {

enum class Shell { Bash, Elvish, Fish, Powershell, Zsh };

// The names the --generate-complete option accepts, in the order they are listed.
inline constexpr std::array<std::string_view, 5> shell_names{"bash", "elvish", "fish", "powershell", "zsh"};

std::optional<Shell> shell_from_name(std::string_view name);

// bin_name: the command the script completes.
void write_completion(const Command& command, Shell shell, std::string_view bin_name, std::ostream& out);

}  // namespace platform::cli
