// Parts of a source: ByteRegion owns a handle on its source, ByteSlice borrows it from an owner
// that outlives it. ByteStream reads a range of a source as a forward stream.
#pragma once

#include <cstdint>
#include <span>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/source.hpp"
#include "velmor/bases/parse/random_parser.hpp"

namespace velmor::bases::io {

// Requests reaching past the region's end are refused ("Out of slice. ...", kind Other), so a
// damaged size never exposes bytes of the source beyond the region.
class ByteRegion final : public parse::RandomParser {
 public:
  ByteRegion() = default;
  ByteRegion(SourcePtr source, Range region) : source_(std::move(source)), region_(region) {}

  const SourcePtr& source() const { return source_; }
  Range region() const { return region_; }
  Size size() const { return region_.size(); }

  Slice read_slice(Offset offset, Size size) const override;
  // A parser over the rest of the region, at most 65535 bytes.
  parse::SliceParser create_parser(Offset offset) const override;

 private:
  SourcePtr source_;
  Range region_;
};

class ByteSlice final : public parse::RandomParser {
 public:
  static constexpr Size max_parser_size = 0xFFFF;

  ByteSlice(Source& source, Range region) : source_(&source), region_(region) {}

  Source& source() const { return *source_; }
  Range region() const { return region_; }
  Size size() const { return region_.size(); }

  Slice read_slice(Offset offset, Size size) const override;
  // A parser over the rest of the slice, at most 65535 bytes, whose global offset is
  // begin + offset.
  parse::SliceParser create_parser(Offset offset) const override;

 private:
  Source* source_;
  Range region_;
};

// The bytes of [begin, end) of a source, read in order; what the cluster decoders pull from.
class ByteStream final : public codec::Reader {
 public:
  ByteStream(SourcePtr source, Range range) : source_(std::move(source)), end_(range.end), position_(range.begin) {}

  std::size_t read(std::span<std::uint8_t> buffer) override;
  Offset position() const { return position_; }

 private:
  SourcePtr source_;
  Offset end_;
  Offset position_;
};

}  // namespace velmor::bases::io
