/*
 * Builds the exceptions that decoders throw, each an IoError with the codec's name in its text:
 * EBADMSG marks damaged or cut-short data, ENOMEM a library that could not be set up.
 */
#include "codec_error.hpp"

#include <cerrno>

#include "velmor/bases/types/error.hpp"

namespace velmor::bases::codec::detail {

using types::error::IoError;

void fail_corrupt(Codec codec, std::string_view detail) {
  throw Error(IoError::custom(EBADMSG, std::string(codec_name(codec)) + " data is corrupt: " + std::string(detail)));
}

void fail_truncated(Codec codec) {
  throw Error(IoError::custom(EBADMSG, "unexpected end of " + std::string(codec_name(codec)) + " data"));
}

void fail_setup(Codec codec, std::string_view detail) {
  throw Error(IoError::custom(ENOMEM, std::string(codec_name(codec)) + " decoder: " + std::string(detail)));
}

}  // namespace velmor::bases::codec::detail
