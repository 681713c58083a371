/*
 * Holds what the byte sources have in common: overflow-checked ranges, slices that either borrow
 * or own their bytes, the error for reads past the end, and the checksum test. That test takes a
 * block whose last bytes are its stored CRC, recomputes the CRC over the rest, and on a mismatch
 * throws a message showing both in hex.
 */
#include "velmor/bases/io/source.hpp"

#include <cstdio>
#include <limits>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io {

Range Range::from_offset_size(Offset begin, Size size) {
  if (size > std::numeric_limits<Offset>::max() - begin) {
    throw Error::other("Out of slice. " + std::to_string(begin) + " + " + std::to_string(size) + " overflows");
  }
  return Range{begin, begin + size};
}

std::string Range::debug() const {
  return "Range { begin: " + types::debug_offset(begin) + ", end: " + types::debug_offset(end) + " }";
}

// Borrows the bytes, so whoever owns them must outlive the slice.
Slice Slice::view(std::span<const std::uint8_t> bytes) {
  Slice s;
  s.view_ = bytes;
  s.is_view_ = true;
  return s;
}

// Takes the bytes over, so this slice depends on no source.
Slice Slice::owned(std::vector<std::uint8_t> bytes) {
  Slice s;
  s.owned_ = std::move(bytes);
  s.is_view_ = false;
  return s;
}

void Source::refuse_past_end(Range range) const {
  throw Error::other("Out of slice. " + std::to_string(range.end) + " (" + std::to_string(range.begin) + ") > " +
                     std::to_string(size()));
}

std::string debug(const Source& source) { return "Source{Size:" + types::display_size(source.size()) + "}"; }

namespace {

void append_hex(std::string& out, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Room for two hex digits and the terminator. %X adds no leading zero, so byte 10 prints as A.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%X", bytes[i]);
    if (i != 0) out += ", ";
    out += buf;
  }
}

void append_hex_list(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '[';
  append_hex(out, bytes);
  out += ']';
}

// A long block would flood the terminal: its head and its stored CRC, and how much lies between.
void append_block(std::string& out, std::span<const std::uint8_t> block) {
  if (block.size() <= checksum_shown_bytes) return append_hex_list(out, block);
  constexpr std::size_t tail = crc::crc_size;
  // Head and tail together show checksum_shown_bytes bytes, so exactly the rest is hidden.
  const std::size_t hidden = block.size() - checksum_shown_bytes;
  out += '[';
  append_hex(out, block.first(checksum_shown_bytes - tail));
  out += ", ... " + std::to_string(hidden) + " more bytes ..., ";
  append_hex(out, block.last(tail));
  out += ']';
}

}  // namespace

void assert_slice_crc(std::span<const std::uint8_t> block) {
  constexpr std::size_t n_crc = crc::crc_size;
  // A block of exactly the CRC's size passes this test; its data part is then empty.
  if (block.size() < n_crc) throw Error::format("Not a valid checksum : block too short");
  const auto data = block.first(block.size() - n_crc);
  const auto stored = block.last(n_crc);
  const std::uint32_t computed = crc::crc32(data);
  // The CRC is stored with its highest byte first: 00 00 01 02 reads as 258.
  const std::uint32_t expected = (std::uint32_t{stored[0]} << 24) | (std::uint32_t{stored[1]} << 16) |
                                 (std::uint32_t{stored[2]} << 8) | std::uint32_t{stored[3]};
  if (computed == expected) return;
  std::string text = "Not a valid checksum : ";
  append_block(text, block);
  text += ". Found is ";
  // Split in the stored order, so it can be compared by eye with the end of the block.
  const std::uint8_t found[4] = {static_cast<std::uint8_t>(computed >> 24), static_cast<std::uint8_t>(computed >> 16),
                                 static_cast<std::uint8_t>(computed >> 8), static_cast<std::uint8_t>(computed)};
  append_hex_list(text, found);
  throw Error::format(std::move(text));
}

}  // namespace velmor::bases::io
