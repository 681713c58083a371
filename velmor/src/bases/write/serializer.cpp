/*
 * Builds a record in memory, field by field, and gives up the finished bytes in close, with a
 * checksum appended if asked for at construction. The write calls return the number of bytes they
 * added, so that callers can sum up a record's size. The string helpers store a length byte before
 * the text.
 */
#include "velmor/bases/write/serializer.hpp"

#include <string>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::write::private_ {

Serializer::Serializer(bool with_crc) : with_crc_(with_crc) { buffer_.reserve(initial_capacity); }

std::size_t Serializer::write_u8(std::uint8_t value) {
  buffer_.push_back(value);
  return 1;
}

std::size_t Serializer::write_u16(std::uint16_t value) { return write_usized(value, ByteSize::U2); }
std::size_t Serializer::write_u32(std::uint32_t value) { return write_usized(value, ByteSize::U4); }
std::size_t Serializer::write_u64(std::uint64_t value) { return write_usized(value, ByteSize::U8); }

std::size_t Serializer::write_usized(std::uint64_t value, ByteSize width) {
  const unsigned n = types::byte_count(width);
  // Lowest byte first: 0x1234 at width 2 is stored as 34 12. Bytes above the width are dropped
  // without a check, so the caller must choose one that holds the value.
  for (unsigned i = 0; i < n; ++i) buffer_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return n;
}

std::size_t Serializer::write_isized(std::int64_t value, ByteSize width) {
  // The cast keeps the two's complement bits: -2 at width 2 is stored as FE FF, which sign
  // extension turns back into -2.
  return write_usized(static_cast<std::uint64_t>(value), width);
}

std::size_t Serializer::write_data(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return bytes.size();
}

std::size_t Serializer::write_data(std::string_view bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return bytes.size();
}

std::size_t Serializer::write_zeros(std::size_t count) {
  buffer_.resize(buffer_.size() + count, 0);
  return count;
}

Bytes Serializer::close() && {
  if (with_crc_) {
    // Computed before any checksum byte is added, so it covers exactly the content.
    const std::uint32_t crc = crc::crc32(buffer_);
    // Stored highest byte first, unlike the other integers: 0x01020304 goes out as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) buffer_.push_back(static_cast<std::uint8_t>(crc >> shift));
  }
  return std::move(buffer_);
}

namespace {
void check_string_length(std::string_view text, std::size_t max) {
  if (text.size() > max) {
    throw Error::other("String of " + std::to_string(text.size()) + " bytes is longer than the maximum of " +
                       std::to_string(max));
  }
}
}  // namespace

std::size_t serialize_string_size(Serializer& ser, std::string_view text, std::size_t max) {
  // Checked before writing, so a refused string leaves the buffer unchanged. As the length takes
  // one byte, max must not exceed 255.
  check_string_length(text, max);
  ser.write_u8(static_cast<std::uint8_t>(text.size()));
  ser.write_data(text);
  return 1 + text.size();
}

std::size_t serialize_string(Serializer& ser, std::string_view text) { return serialize_string_size(ser, text, 255); }

std::size_t serialize_string_padded(Serializer& ser, std::string_view text, std::size_t max) {
  serialize_string_size(ser, text, max);
  // Fills the field to a fixed 1 + max bytes: "abc" with max 5 gives 03 61 62 63 00 00. The
  // subtraction cannot wrap, since a longer text has already thrown.
  ser.write_zeros(max - text.size());
  return 1 + max;
}

std::size_t serialize_sized_offset(Serializer& ser, types::SizedOffset value) { return ser.write_u64(value.to_u64()); }

}  // namespace velmor::bases::write::private_
