// A borrowed output whose position 0 is the first byte of the pack being written, so the pack
// frame helpers work wherever the pack starts.
#pragma once

#include <cerrno>

#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"

namespace velmor::creator::private_ {

class PackView final : public bases::write::private_::OutStream {
 public:
  PackView(bases::write::private_::OutStream& inner, bases::types::Offset origin) : inner_(inner), origin_(origin) {}

  void write_all(std::span<const std::uint8_t> bytes) override { inner_.write_all(bytes); }
  void flush() override { inner_.flush(); }
  std::uint64_t seek(bases::io::Whence whence, std::int64_t offset) override {
    const std::uint64_t absolute = whence == bases::io::Whence::Start
                                       ? inner_.seek(whence, offset + static_cast<std::int64_t>(origin_))
                                       : inner_.seek(whence, offset);
    if (absolute < origin_) {
      throw Error(bases::types::error::IoError::custom(EINVAL, "A seek went before the pack's first byte"));
    }
    return absolute - origin_;
  }
  std::size_t read(std::span<std::uint8_t> buffer) override { return inner_.read(buffer); }
  bases::types::Offset tell() override { return inner_.tell() - origin_; }

 private:
  bases::write::private_::OutStream& inner_;
  bases::types::Offset origin_;
};

}  // namespace velmor::creator::private_
