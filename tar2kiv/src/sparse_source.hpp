// A sparse member's content as a stream: its stored pieces read from a source that holds them back
// to back, its holes produced as zero bytes while they are read, never held in memory.
#pragma once

#include <memory>
#include <vector>

#include "platform/tar/reader.hpp"
#include "velmor/creator/input_reader.hpp"

namespace tar2kiv {

class SparseSource final : public velmor::creator::InputReader {
 public:
  // `segments` in order and inside [0, size), their lengths adding up to stored->size().
  SparseSource(std::unique_ptr<velmor::creator::InputReader> stored,
               std::vector<platform::tar::TarReader::Segment> segments, velmor::creator::Size size);

  std::size_t read(std::span<std::uint8_t> buffer) override;
  // Any position inside the content; positions count from its start.
  std::uint64_t seek(velmor::creator::Whence whence, std::int64_t offset) override;
  velmor::creator::Size size() const override { return size_; }

 private:
  // The first segment that ends after `position`, and the stored source placed to match.
  void place(std::uint64_t position);

  std::unique_ptr<velmor::creator::InputReader> stored_;
  std::vector<platform::tar::TarReader::Segment> segments_;
  std::vector<std::uint64_t> stored_before_;  // per segment: the stored bytes of the segments before it
  velmor::creator::Size size_;
  std::uint64_t position_ = 0;
  std::size_t segment_ = 0;
};

}  // namespace tar2kiv
