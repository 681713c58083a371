// A container pack: several complete packs in one file, found through a table of locators.
#pragma once

#include <memory>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_locator.hpp"
#include "velmor/creator/pack_recipient.hpp"

namespace velmor::creator::container_pack {

class InContainerFile;

class ContainerPackCreator {
 public:
  // Takes an open, empty output and reserves its first 128 bytes.
  static ContainerPackCreator from_file(std::unique_ptr<PackRecipient> file, bases::types::FreeData free_data);

  // A view whose position 0 is the current end of the file, for the next pack.
  static std::unique_ptr<InContainerFile> into_file(ContainerPackCreator creator);

  // Writes the locator table, the headers, the check record and the mirrored header.
  // The returned file is not yet persisted.
  static std::unique_ptr<PackRecipient> finalize(ContainerPackCreator creator);

  const std::vector<common::PackLocator>& packs() const { return packs_; }

 private:
  friend class InContainerFile;
  ContainerPackCreator(std::unique_ptr<PackRecipient> file, bases::types::FreeData free_data)
      : file_(std::move(file)), free_data_(free_data) {}

  std::vector<common::PackLocator> packs_;
  std::unique_ptr<PackRecipient> file_;
  bases::types::FreeData free_data_;
};

// The view through which one pack is written inside a container: positions count from the
// pack's first byte. The creator lives inside it until `close`.
class InContainerFile final : public bases::write::private_::OutStream {
 public:
  void write_all(std::span<const std::uint8_t> bytes) override { creator_.file_->write_all(bytes); }
  void flush() override { creator_.file_->flush(); }
  std::uint64_t seek(bases::io::Whence whence, std::int64_t offset) override;
  std::size_t read(std::span<std::uint8_t> buffer) override { return creator_.file_->read(buffer); }
  bases::io::File* raw_file() override { return creator_.file_->raw_file(); }

  // Records the pack just written and hands the creator back.
  static ContainerPackCreator close(std::unique_ptr<InContainerFile> view, const common::Uuid& uuid);

 private:
  friend class ContainerPackCreator;
  InContainerFile(ContainerPackCreator creator, bases::types::Offset skip)
      : creator_(std::move(creator)), skip_(skip) {}

  ContainerPackCreator creator_;
  bases::types::Offset skip_;
};

}  // namespace velmor::creator::container_pack
