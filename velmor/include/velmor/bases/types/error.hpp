// The one error value of the container library, on the writing and the reading side.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "velmor/bases/types.hpp"

namespace velmor::bases::types::error {

// An I/O error of the platform: the errno value and its text.
struct IoError {
  int code = 0;
  std::string message;

  static IoError from_errno(int code);
  // The system's text for the code, then " at path \"<path>\"".
  static IoError from_errno_at(int code, std::string_view path);
  static IoError custom(int code, std::string message);
};

struct FormatError {
  std::string what;
  std::optional<Offset> where_;

  FormatError(std::string what_, std::optional<Offset> where = std::nullopt) : what(std::move(what_)), where_(where) {}
  std::string display() const;
  std::string debug() const;
};

struct VersionError {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};
struct NotAVmr {};
struct Arg {};
// An error of another library, carried unchanged.
struct OtherError {
  std::string message;
  std::string debug;
};
struct Other {
  std::string text;
};
struct OtherStatic {
  std::string_view text;
};

// Declaration order matters for nothing but the debug text.
using ErrorKind = std::variant<IoError, FormatError, VersionError, NotAVmr, Arg, OtherError, Other, OtherStatic>;

class Error : public std::exception {
 public:
  Error(ErrorKind kind);  // NOLINT: every kind converts into an error.
  Error(IoError io) : Error(ErrorKind(std::move(io))) {}
  Error(FormatError format) : Error(ErrorKind(std::move(format))) {}

  static Error io_errno(int code) { return Error(IoError::from_errno(code)); }
  static Error io_errno_at(int code, std::string_view path) { return Error(IoError::from_errno_at(code, path)); }
  static Error format(std::string what, std::optional<Offset> where = std::nullopt) {
    return Error(FormatError(std::move(what), where));
  }
  static Error other(std::string text) { return Error(ErrorKind(Other{std::move(text)})); }
  static Error other_static(std::string_view text) { return Error(ErrorKind(OtherStatic{text})); }
  static Error utf8_decoding() { return format("Utf8DecodingError"); }
  static Error from_exception(const std::exception& e);

  const ErrorKind& kind() const { return kind_; }
  // The display text.
  const char* what() const noexcept override { return display_.c_str(); }
  const std::string& display() const { return display_; }
  // "Kind: <kind debug text>\n".
  std::string debug() const;
  // The kind's name and payload, without the "Kind: " prefix.
  std::string kind_debug() const;

 private:
  ErrorKind kind_;
  std::string display_;
};

}  // namespace velmor::bases::types::error

namespace velmor {
using bases::types::error::Error;
}
