// An inflater of our own for deflate64 (and plain deflate): no Debian library decodes deflate64,
// deflate with a 64 KiB window, length code 285 carrying 16 extra bits over base 3, and distance
// codes 30 and 31 with 14 extra bits each.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "velmor/bases/codec/reader.hpp"

namespace platform::zip {

class Inflater final : public velmor::bases::codec::Reader {
 public:
  enum class Variant { Deflate, Deflate64 };

  Inflater(std::unique_ptr<velmor::bases::codec::Reader> input, Variant variant);

  // Decoded bytes; 0 after the final block. A damaged or truncated stream throws the Io error.
  std::size_t read(std::span<std::uint8_t> buffer) override;

  bool ended() const { return state_ == State::Done; }

  // Codes of up to this many bits are decoded by one table look-up.
  static constexpr unsigned fast_bits = 10;

  // A canonical Huffman code: the number of codes per length and the symbols in code order, and the
  // look-up table of the short codes by their next fast_bits input bits (length << 9 | symbol, 0: none).
  struct Huffman {
    std::array<std::uint16_t, 16> count{};
    std::array<std::uint16_t, 320> symbol{};
    std::array<std::uint16_t, 1u << fast_bits> fast{};
  };

 private:
  enum class State { Header, Stored, Codes, Done };

  std::uint32_t bits(unsigned n);
  std::uint8_t next_byte();
  bool try_fill(unsigned n);
  int decode(const Huffman& h);
  int decode_slow(const Huffman& h);
  void start_block();
  void read_dynamic_tables();
  void put(std::uint8_t byte, std::span<std::uint8_t> out, std::size_t& at);

  std::unique_ptr<velmor::bases::codec::Reader> input_;
  const Variant variant_;
  std::vector<std::uint8_t> in_;
  std::size_t in_at_ = 0;
  std::size_t in_end_ = 0;
  std::uint64_t bit_buffer_ = 0;
  unsigned bit_count_ = 0;

  State state_ = State::Header;
  bool final_block_ = false;
  std::uint32_t stored_left_ = 0;
  Huffman literals_;
  Huffman distances_;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;

  std::vector<std::uint8_t> window_;
  std::uint64_t produced_ = 0;
};

}  // namespace platform::zip
