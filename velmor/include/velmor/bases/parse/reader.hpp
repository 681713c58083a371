// Locating blocks in a source: a Reader is a range of a source holding packs or blocks; blocks are
// cut out of it, checked against their CRC-32 and handed to a parser.
//
// Every offset and size given to a Reader is relative to its region and is checked, without
// overflow, to lie inside the region before anything is read: a block that does not is the
// format error "Block of <size> at <offset> runs past the end of its region (<region size>)",
// except where the region reaches the end of its source: there the source is too short, and its
// own error is given (for a file, the Io error of an unexpected end of file).
#pragma once

#include <string>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/io/source.hpp"
#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/parse/parser.hpp"

namespace velmor::bases::parse {

using io::Range;
using io::SourcePtr;
using types::SizedOffset;

// Throws the format error above unless [offset, offset + size + extra) lies within [0, limit).
void check_block_within(Offset offset, Size size, Size extra, Size limit);

// An array (or block) moved into memory and verified once as a whole; its elements are parsed
// without further checks.
class CheckReader {
 public:
  CheckReader() = default;
  CheckReader(SourcePtr source, Range region) : source_(std::move(source)), region_(region) {}

  template <class T>
  T parse_in(Offset offset, Size size) const {
    SliceParser parser = parser_at(offset, size);
    return parse::parse<T>(parser);
  }
  // Element i of an array of `element_size`-byte elements.
  template <class T>
  T parse_element(std::uint64_t i, Size element_size) const {
    return parse_in<T>(i * element_size, element_size);
  }

  SliceParser parser_at(Offset offset, Size size) const;
  Size size() const { return region_.size(); }
  const SourcePtr& source() const { return source_; }
  Range region() const { return region_; }
  // "CheckReader { source: Source{Size:Size : n}, region: Range { ... } }".
  std::string debug() const;

 private:
  SourcePtr source_;
  Range region_;
};

class Reader {
 public:
  Reader() = default;
  Reader(SourcePtr source, Range region) : source_(std::move(source)), region_(region) {}
  // The whole source.
  explicit Reader(SourcePtr source);

  const SourcePtr& source() const { return source_; }
  Range region() const { return region_; }
  Size size() const { return region_.size(); }

  // T parsed from the checked block [offset, offset + size); the 4 bytes after it are its CRC.
  template <class T>
  T parse_block_in(Offset offset, Size size) const {
    SliceParser parser = block_parser(offset, size, true);
    return parse::parse<T>(parser);
  }
  // T parsed from [offset, offset + T::size) without any check (the first reading of a file's
  // pack header).
  template <class T>
  T parse_block_unchecked_at(Offset offset) const {
    SliceParser parser = block_parser(offset, T::size, false);
    return parse::parse<T>(parser);
  }
  // A block whose tail lies at `at` (size without its CRC) and whose data lies before it:
  // T names its tail type `T::Tail` and gives `static T finalize(Tail, Offset, const Reader&)`.
  template <class T>
  T parse_data_block(SizedOffset at) const {
    typename T::Tail tail = parse_block_in<typename T::Tail>(at.offset, at.size);
    return T::finalize(std::move(tail), at.offset, *this);
  }

  // [offset, offset + size) of this reader, nothing read.
  Reader create_sub_reader(Offset offset, Size size) const;
  // The same range moved into memory together with the CRC after it, verified once.
  CheckReader create_check_reader(Offset offset, Size size) const;
  // [offset, offset + size) of this reader as a region of its source, nothing read.
  io::ByteRegion get_byte_region(Offset offset, Size size) const;

  // A parser over [offset, offset + size), moved into memory (and verified with `check`).
  SliceParser block_parser(Offset offset, Size size, bool check) const;

 private:
  Range absolute(Offset offset, Size size, Size extra) const;

  SourcePtr source_;
  Range region_;
};

}  // namespace velmor::bases::parse
