// A content source read under its declared size: every reader of a source (hasher, compressor, raw
// writer) learns of a source that lies about its length in the same way and with the same error.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "velmor/creator/input_reader.hpp"

namespace velmor::creator::content_pack {

// What the error calls the source ("A content source", "The content source of blob 2 of cluster 5");
// made only on a failure.
using SourceSubject = std::function<std::string()>;

// Fails unless `total`, the bytes a source gave in all, is its declared size.
void check_declared_size(Size declared, Size total, const SourceSubject& subject);

class SizeCheckedReader {
 public:
  SizeCheckedReader(InputReader& source, Size declared, SourceSubject subject)
      : source_(source), declared_(declared), subject_(std::move(subject)) {}

  // As InputReader::read. A byte past the declared size fails at once, so that a source that never
  // ends cannot hold its reader; the end (0) fails when bytes are missing.
  std::size_t read(std::span<std::uint8_t> buffer);

 private:
  InputReader& source_;
  const Size declared_;
  const SourceSubject subject_;
  Size yielded_ = 0;
};

}  // namespace velmor::creator::content_pack
