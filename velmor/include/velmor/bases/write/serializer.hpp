// The in-memory block builder of every fixed block the writers emit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "velmor/bases/types.hpp"

namespace velmor::bases::write::private_ {

using types::Bytes;
using types::ByteSize;

class Serializer {
 public:
  static constexpr std::size_t initial_capacity = 256;

  explicit Serializer(bool with_crc = true);

  std::size_t write_u8(std::uint8_t value);
  std::size_t write_u16(std::uint16_t value);
  std::size_t write_u32(std::uint32_t value);
  std::size_t write_u64(std::uint64_t value);
  // The `width` low-order bytes of the value, least significant first.
  std::size_t write_usized(std::uint64_t value, ByteSize width);
  // The `width` low-order bytes of the two's-complement form.
  std::size_t write_isized(std::int64_t value, ByteSize width);
  std::size_t write_data(std::span<const std::uint8_t> bytes);
  std::size_t write_data(std::string_view bytes);
  std::size_t write_zeros(std::size_t count);

  std::size_t size() const { return buffer_.size(); }
  bool with_crc() const { return with_crc_; }
  std::span<const std::uint8_t> bytes() const { return buffer_; }

  // Consumes the serializer: its bytes, then the 4 big-endian CRC bytes when with_crc is set.
  Bytes close() &&;

 private:
  Bytes buffer_;
  bool with_crc_;
};

// Everything that writes a fixed block of the format.
class Serializable {
 public:
  virtual ~Serializable() = default;
  // Appends the object's bytes; returns how many were appended.
  virtual std::size_t serialize(Serializer& ser) const = 0;
};

// The three PString forms. A string longer than `max` is refused with a container error.
std::size_t serialize_string_size(Serializer& ser, std::string_view text, std::size_t max);
std::size_t serialize_string(Serializer& ser, std::string_view text);
std::size_t serialize_string_padded(Serializer& ser, std::string_view text, std::size_t max);

std::size_t serialize_sized_offset(Serializer& ser, types::SizedOffset value);

}  // namespace velmor::bases::write::private_
