// zlib's, libbz2's and liblzma's streams have the same four buffer fields, each with its own types:
// one call through them, for every decoder built on those libraries.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace velmor::bases::codec {

struct BufferRun {
  int ret;  // what the library call returned
  std::size_t consumed;
  std::size_t produced;
};

// Points the stream at the buffers (up to 4 GiB of each), makes one library call, counts what it moved.
template <class Stream, class Call>
BufferRun run_on_buffers(Stream& stream, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                         Call call) {
  using In = std::remove_pointer_t<decltype(stream.next_in)>;
  using Out = decltype(stream.next_out);
  stream.next_in = const_cast<In*>(reinterpret_cast<const In*>(input.data()));
  stream.avail_in = static_cast<unsigned>(std::min<std::size_t>(input.size(), UINT_MAX));
  stream.next_out = reinterpret_cast<Out>(output.data());
  stream.avail_out = static_cast<unsigned>(std::min<std::size_t>(output.size(), UINT_MAX));
  const auto avail_in = stream.avail_in;
  const auto avail_out = stream.avail_out;
  const int ret = call();
  return {ret, static_cast<std::size_t>(avail_in - stream.avail_in),
          static_cast<std::size_t>(avail_out - stream.avail_out)};
}

}  // namespace velmor::bases::codec
