// A forward stream over bytes that hands out at most `piece` bytes a call, to cut its reader's
// input at every place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "velmor/bases/codec/reader.hpp"

namespace kiv_test {

class PieceReader final : public velmor::bases::codec::Reader {
 public:
  explicit PieceReader(std::vector<std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - pos_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

}  // namespace kiv_test
