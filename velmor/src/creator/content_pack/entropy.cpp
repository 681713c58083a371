/*
 * Estimates from the first bytes of a content whether compression is worth trying.
 */
#include "velmor/creator/content_pack/entropy.hpp"

#include <array>
#include <cmath>

namespace velmor::creator::content_pack {

namespace {
// -ln 2 as the format has always rounded it; the decision at the threshold depends on it.
constexpr float minus_ln_2 = -0.6931472f;
}  // namespace

// Shannon entropy in bits per byte, from 0 for one repeated value to 8 for all 256 equally often.
// Two values in equal share give 0.5 + 0.5 = 1.
float entropy(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0.0f;
  std::array<std::uint32_t, 256> counts{};
  for (const std::uint8_t b : bytes) ++counts[b];
  const float n = static_cast<float>(bytes.size());
  float h = 0.0f;
  for (const std::uint32_t c : counts) {
    // The logarithm of 0 would turn the sum into NaN.
    if (c == 0) continue;
    const float p = static_cast<float>(c) / n;
    h += (std::log(p) / minus_ln_2) * p;
  }
  return h;
}

bool looks_compressible(InputReader& content) {
  std::array<std::uint8_t, entropy_sample_size> sample;
  std::size_t filled = 0;
  // A read may return less than asked for.
  while (filled < sample.size()) {
    const std::size_t n = content.read(std::span(sample).subspan(filled));
    if (n == 0) break;
    filled += n;
  }
  content.rewind();
  return entropy(std::span(sample.data(), filled)) <= max_compressible_entropy;
}

}  // namespace velmor::creator::content_pack
