// The one place where decoders make their errors.
#pragma once

#include <string>
#include <string_view>

#include "velmor/bases/codec/decoder.hpp"

namespace velmor::bases::codec::detail {

// "<codec> data is corrupt: <detail>", an Io error.
[[noreturn]] void fail_corrupt(Codec codec, std::string_view detail);
// "unexpected end of <codec> data", an Io error.
[[noreturn]] void fail_truncated(Codec codec);
// The library could not set up or allocate its state.
[[noreturn]] void fail_setup(Codec codec, std::string_view detail);

}  // namespace velmor::bases::codec::detail
