// Finds packs in files next to the opened archive: a location is a file name resolved against
// the archive's directory. A located file may hold a container (the pack is found in it by its
// uuid) or one bare pack (whose header must carry that uuid).
#pragma once

#include <filesystem>

#include "velmor/reader/locator.hpp"

namespace velmor::reader::locator {

class FsLocator final : public PackLocatorTrait {
 public:
  explicit FsLocator(std::filesystem::path directory) : directory_(std::move(directory)) {}

  // None when the joined path is not a regular file; errors of opening or reading it are thrown.
  std::optional<bases::parse::Reader> locate(const common::Uuid& uuid,
                                             std::span<const std::uint8_t> location) const override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

}  // namespace velmor::reader::locator
