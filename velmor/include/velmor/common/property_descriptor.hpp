// The first byte of an entry-store layout's property descriptor: the kind in the high nibble, its
// parameters in the low one. An array's second byte is key_size * 32 + fixed_array_len; a
// deported integer's second byte holds its key width.
#pragma once

#include <cstdint>

namespace velmor::common::property_descriptor {

enum class PropType : std::uint8_t {
  Padding = 0x00,         // + (n - 1)
  ContentAddress = 0x10,  // + (content-id width - 1)
  UnsignedInt = 0x20,     // + (width - 1)
  SignedInt = 0x30,       // + (width - 1)
  Array = 0x50,           // + length-field width (0 for an indirect array)
  VariantId = 0x80,
  DeportedUnsignedInt = 0xA0,  // + (width - 1)
  DeportedSignedInt = 0xB0,    // + (width - 1)
};

constexpr std::uint8_t code(PropType type) { return static_cast<std::uint8_t>(type); }

// A kind kept for later versions of the format.
inline constexpr std::uint8_t reserved_type = 0x40;

// Flags of the low nibble.
inline constexpr std::uint8_t has_default = 0x08;        // integers, content addresses, arrays
inline constexpr std::uint8_t pack_id_two_bytes = 0x04;  // content addresses

// Masks of the first byte.
inline constexpr std::uint8_t type_mask = 0xF0;
inline constexpr std::uint8_t content_id_width_mask = 0x03;
inline constexpr std::uint8_t int_width_mask = 0x07;
inline constexpr std::uint8_t padding_mask = 0x0F;
inline constexpr std::uint8_t array_length_width_mask = 0x03;

// The second byte of an array and of a deported integer.
inline constexpr unsigned array_key_size_shift = 5;
inline constexpr std::uint8_t array_fixed_len_mask = 0x1F;
inline constexpr std::uint8_t deported_key_width_mask = 0x07;

}  // namespace velmor::common::property_descriptor
