// Byte strings shown to people: UTF-8 where it is well formed, escapes elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::bases::text {

// The UTF-8 sequence that starts at text[at].
struct Utf8Sequence {
  // 1 to 4 for a well-formed sequence; 0 when there is none (a stray or missing continuation byte, an
  // overlong form, a surrogate, a value past U+10FFFF).
  std::size_t length = 0;
  // Its code point, when well formed.
  char32_t value = 0;
  // Ill-formed: the bytes that one replacement character stands for, the lead and the continuation
  // bytes read before the sequence broke (1 for a bad lead or a value out of range).
  std::size_t broken_length = 1;
};
Utf8Sequence decode_utf8(std::string_view text, std::size_t at);

// Every sequence of text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// Appends the UTF-8 form of the code point c (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The text between double quotes: quotes, backslashes and control characters escaped, bytes that are
// not UTF-8 as \xNN.
std::string quote(std::string_view text);

}  // namespace velmor::bases::text
