// Pack finders: given a pack's uuid and the location the manifest records for it, a reader over
// the pack's bytes, or none. Finding nothing is not an error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velmor/bases/parse/reader.hpp"
#include "velmor/common/pack_header.hpp"

namespace velmor::reader::locator {

class PackLocatorTrait {
 public:
  virtual ~PackLocatorTrait() = default;
  virtual std::optional<bases::parse::Reader> locate(const common::Uuid& uuid,
                                                     std::span<const std::uint8_t> location) const = 0;
};

// Asks each locator in order: the first error is thrown, the first reader found is the answer.
class ChainedLocator final : public PackLocatorTrait {
 public:
  explicit ChainedLocator(std::vector<std::shared_ptr<const PackLocatorTrait>> locators)
      : locators_(std::move(locators)) {}

  std::optional<bases::parse::Reader> locate(const common::Uuid& uuid,
                                             std::span<const std::uint8_t> location) const override;

 private:
  std::vector<std::shared_ptr<const PackLocatorTrait>> locators_;
};

}  // namespace velmor::reader::locator
