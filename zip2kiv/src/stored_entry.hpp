// A stored entry as a content source: its bytes straight from the zip file, and its CRC-32 checked
// on the first pass from start to end, which the content adder makes to hash it. A mismatch ends
// that pass with the same error as a compressed entry's, so no archive is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velmor/creator/input_file.hpp"

namespace zip2kiv {

class StoredEntry final : public velmor::creator::InputReader {
 public:
  StoredEntry(std::unique_ptr<velmor::creator::InputFile> range, std::uint32_t expected_crc, std::string name)
      : range_(std::move(range)), expected_crc_(expected_crc), name_(std::move(name)) {}

  std::size_t read(std::span<std::uint8_t> buffer) override;
  std::uint64_t seek(velmor::creator::Whence whence, std::int64_t offset) override {
    return range_->seek(whence, offset);
  }
  velmor::creator::Size size() const override { return range_->size(); }

 protected:
  // Copied as a stream, from the start.
  std::optional<velmor::creator::private_::FileRegion> take_file_region() override;

 private:
  std::unique_ptr<velmor::creator::InputFile> range_;
  const std::uint32_t expected_crc_;
  const std::string name_;
  std::uint32_t crc_ = 0;
  std::uint64_t covered_ = 0;  // bytes from the start that went into crc_
  bool checked_ = false;
};

}  // namespace zip2kiv
