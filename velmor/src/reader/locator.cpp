/*
 * Asks the chained locators in order and returns the first pack found, so earlier ones take
 * precedence; no hit gives an empty result.
 */
#include "velmor/reader/locator.hpp"

namespace velmor::reader::locator {

std::optional<bases::parse::Reader> ChainedLocator::locate(const common::Uuid& uuid,
                                                           std::span<const std::uint8_t> location) const {
  for (const auto& locator : locators_) {
    if (auto found = locator->locate(uuid, location)) return found;
  }
  return std::nullopt;
}

}  // namespace velmor::reader::locator
