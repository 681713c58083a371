// The check record near the end of every pack: none, or a BLAKE3 hash of the pack up to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::common {

enum class CheckKind : std::uint8_t { None = 0, Blake3 = 1 };

struct CheckInfo : bases::write::private_::Serializable {
  static constexpr std::size_t hash_size = 32;
  static constexpr std::size_t none_size = 1;
  static constexpr std::size_t blake3_size = 1 + hash_size;
  // With their CRC.
  static constexpr std::size_t none_record_size = none_size + 4;
  static constexpr std::size_t blake3_record_size = blake3_size + 4;

  CheckKind kind = CheckKind::None;
  std::array<std::uint8_t, hash_size> hash{};

  static CheckInfo none() { return CheckInfo{}; }
  // Hashes everything `read` yields until it returns 0.
  static CheckInfo new_blake3(const std::function<std::size_t(std::span<std::uint8_t>)>& read);

  std::size_t record_size() const { return kind == CheckKind::None ? none_record_size : blake3_record_size; }
  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
  bool operator==(const CheckInfo& other) const { return kind == other.kind && hash == other.hash; }
};

}  // namespace velmor::common
