// The statuses every program ends with.
#pragma once

namespace platform::cli::exit_status {

inline constexpr int success = 0;
// A failure the program reports as its error: bad input, a failed read or write.
inline constexpr int failure = 1;
// A command-line error, after the message and the usage on standard error.
inline constexpr int usage_error = 2;
// The crash reporter's: an internal failure, an unexpected exception or a fatal signal.
inline constexpr int crash = 101;

}  // namespace platform::cli::exit_status
