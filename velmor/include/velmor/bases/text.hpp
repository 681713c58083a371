// Byte strings shown to people: UTF-8 where it is well formed, escapes elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::bases::text {

// The length of the well-formed UTF-8 sequence that starts at text[at] (1 to 4), or 0 when there is none
// (a stray or missing continuation byte, an overlong form, a surrogate, a value past U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text between double quotes: quotes, backslashes and control characters escaped, bytes that are
// not UTF-8 as \xNN.
std::string quote(std::string_view text);

}  // namespace velmor::bases::text
