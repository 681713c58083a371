/*
 * Reads a string stored as one length byte and that many raw bytes. Parsing accepts any bytes;
 * UTF-8 is checked only when to_text is called, which throws on bad input.
 */
#include "velmor/bases/parse/base_types.hpp"

#include <algorithm>

#include "velmor/bases/text.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::parse {

PString PString::parse(Parser& parser) {
  const std::uint8_t n = parser.read_u8();
  const auto bytes = parser.read_slice(n);
  return PString{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::string PString::to_text() const {
  std::string decoded(bytes.begin(), bytes.end());
  if (!text::is_utf8(decoded)) throw Error::utf8_decoding();
  return decoded;
}

}  // namespace velmor::bases::parse
