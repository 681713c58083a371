/*
 * Turns each kind of failure into two texts: a display text for users, built once when the Error
 * is constructed, and a debug text built on request. Both come from visiting the ErrorKind
 * variant, with one lambda for each alternative. System error codes become messages when the
 * IoError is made, so later code only reads the stored string.
 */
#include "velmor/bases/types/error.hpp"

#include "velmor/bases/text.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace velmor::bases::types::error {

namespace {

// Merges several lambdas into one callable, so that std::visit picks the one matching the
// alternative held.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string system_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, possibly not in the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  // Code 2 on Linux reads "No such file or directory (os error 2)".
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string display_of(const ErrorKind& kind) {
  // There is no catch-all lambda, so a kind added to the variant needs one here and in kind_debug.
  // std::visit also requires a single return type, which is why plain literals are wrapped in
  // std::string.
  return std::visit(
      Overloaded{
          [](const IoError& e) { return "IO Error " + e.message; },
          [](const FormatError& e) { return "Velmor format error " + e.display(); },
          [](const VersionError& e) {
            return "Velmor version error. Found (" + std::to_string(e.major) + "," + std::to_string(e.minor) +
                   ")\n"
                   "Velmor specification is still unstable and compatibility is not guarenteed yet.\n"
                   "Open this container with a older version of your tool.\n"
                   "If you think this is a mistake, please open an issue at https://kiv.example.org/issues";
          },
          [](const NotAVmr&) { return std::string("This is not a Velmor archive"); },
          [](const Arg&) { return std::string("Invalid argument"); },
          [](const OtherError& e) { return "Other error : " + e.message; },
          [](const Other& e) { return "Unknown error : " + e.text; },
          [](const OtherStatic& e) { return "Unknown error : " + std::string(e.text); },
      },
      kind);
}

}  // namespace

IoError IoError::from_errno(int code) { return IoError{code, system_text(code)}; }

// The path is quoted so that control characters and invalid UTF-8 in a file name stay visible and
// cannot break up the message.
IoError IoError::from_errno_at(int code, std::string_view path) {
  return IoError{code, system_text(code) + " at path " + text::quote(path)};
}

// Takes the message as it is, without the system text or "(os error N)" suffix; callers with no
// system code pass 0.
IoError IoError::custom(int code, std::string message) { return IoError{code, std::move(message)}; }

std::string FormatError::display() const {
  if (!where_) return what;
  return what + " at offset " + display_offset(*where_);
}

std::string FormatError::debug() const {
  // An offset of 12 reads "Some(Offset(12))".
  std::string where = where_ ? "Some(" + debug_offset(*where_) + ")" : "None";
  return "FormatError { what: " + text::quote(what) + ", where_: " + where + " }";
}

// display_of reads the member kind_, not the moved-from parameter, so kind_ must be declared
// before display_ in the class.
Error::Error(ErrorKind kind) : kind_(std::move(kind)), display_(display_of(kind_)) {}

Error Error::from_exception(const std::exception& e) {
  // An exception that is already an Error is copied with its kind intact. Any other is reduced to
  // its what() text, kept plain for display and quoted for debug.
  if (const auto* err = dynamic_cast<const Error*>(&e)) return *err;
  return Error(ErrorKind(OtherError{e.what(), text::quote(e.what())}));
}

std::string Error::kind_debug() const {
  return std::visit(Overloaded{
                        [](const IoError& e) {
                          return "Io(IoError { code: " + std::to_string(e.code) +
                                 ", message: " + text::quote(e.message) + " })";
                        },
                        [](const FormatError& e) { return "Format(" + e.debug() + ")"; },
                        [](const VersionError& e) {
                          return "Version(" + std::to_string(e.major) + ", " + std::to_string(e.minor) + ")";
                        },
                        [](const NotAVmr&) { return std::string("NotAVmr"); },
                        [](const Arg&) { return std::string("Arg"); },
                        [](const OtherError& e) { return "OtherError(" + e.debug + ")"; },
                        [](const Other& e) { return "Other(" + text::quote(e.text) + ")"; },
                        [](const OtherStatic& e) { return "OtherStatic(" + text::quote(e.text) + ")"; },
                    },
                    kind_);
}

std::string Error::debug() const { return "Kind: " + kind_debug() + "\n"; }

}  // namespace velmor::bases::types::error
