/*
 * Decodes deflate and deflate64 streams on demand, producing as many bytes as the caller's buffer
 * holds. Input passes through a byte buffer into a bit buffer, from which block headers, Huffman
 * codes and extra bits are taken. A state machine moves between block header, stored data and
 * coded data until the final block ends. Output also goes into a circular window that later
 * matches copy from. Because the state, the rest of a stored block and the rest of a match are
 * members, read can stop at any output byte and resume there.
 */
#include "platform/zip/inflater.hpp"

#include <algorithm>

#include "platform/zip/error.hpp"

namespace platform::zip {

namespace {

constexpr std::size_t input_chunk = 64 * 1024;
constexpr std::size_t window_size = 64 * 1024;  // the larger of the two variants; a power of two
// With a power-of-two size, masking a running position gives its place in the ring.
constexpr std::size_t window_mask = window_size - 1;
constexpr unsigned max_bits = 15;
constexpr int end_of_block = 256;
constexpr int max_literal_codes = 286;
// The fixed code assigns lengths to 288 symbols, two more than may be used; 286 and 287 complete
// the code and are refused in read.
constexpr int fixed_literal_codes = 288;
constexpr int distance_codes = 32;
constexpr int deflate_distance_codes = 30;

// Indexed by symbol - 257, together with length_extra. Symbol 266 gives index 9: base 13 and one
// extra bit, so length 13 or 14.
constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Length code 285 in deflate64.
constexpr std::uint16_t length64_base = 3;
constexpr std::uint8_t length64_extra = 16;

// Deflate64 uses all 32 codes, deflate the first 30. Code 8 has base 17 and three extra bits,
// covering distances 17 to 24.
constexpr std::uint16_t distance_base[distance_codes] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t distance_extra[distance_codes] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which the code-length code lengths are sent.
constexpr std::uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void damaged(const char* what) { fail_data(std::string("damaged deflate stream: ") + what); }

// Builds the code from its lengths. An over-subscribed set is refused; an incomplete one is kept
// (its unused codes fail when met).
void build(Inflater::Huffman& h, const std::uint8_t* lengths, int n) {
  h.count.fill(0);
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  if (h.count[0] == n) return;  // no codes: any decode fails
  int left = 1;
  for (unsigned len = 1; len <= max_bits; ++len) {
    left <<= 1;
    // left counts the codes still free at this length. Three codes of length 1 leave 2 - 3 = -1,
    // which is refused.
    left -= h.count[len];
    if (left < 0) damaged("over-subscribed code");
  }
  std::array<std::uint16_t, max_bits + 1> offsets{};
  // Symbols are grouped by length and keep their order within a length. Lengths {2, 1, 3, 3} for
  // symbols 0 to 3 give the order 1, 0, 2, 3, with the codes 10 for 0, 0 for 1, 110 for 2 and 111
  // for 3.
  for (unsigned len = 1; len < max_bits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
  // The short codes into the table, bit-reversed since the stream sends codes most significant bit first.
  h.fast.fill(0);
  std::uint32_t code = 0;
  std::size_t index = 0;
  for (unsigned len = 1; len <= max_bits; ++len, code <<= 1) {
    for (unsigned i = 0; i < h.count[len]; ++i, ++code) {
      const std::uint16_t symbol = h.symbol[index++];
      // Longer codes stay out of the table and are found by decode_slow; index and code must still
      // advance past them.
      if (len > Inflater::fast_bits) continue;
      std::uint32_t reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
      // Fills every slot whose low len bits are this code, whatever follows it. Code 110 reversed
      // is 3, so slots 3, 11, 19 and so on are filled.
      for (std::uint32_t k = reversed; k < (1u << Inflater::fast_bits); k += 1u << len) {
        // The length sits above nine bits of symbol, enough for 287. As the length is at least 1,
        // an entry of 0 can mean that no short code fits.
        h.fast[k] = static_cast<std::uint16_t>(len << 9 | symbol);
      }
    }
  }
}

}  // namespace

Inflater::Inflater(std::unique_ptr<velmor::bases::codec::Reader> input, Variant variant)
    : input_(std::move(input)), variant_(variant), in_(input_chunk), window_(window_size) {}

std::uint8_t Inflater::next_byte() {
  if (in_at_ == in_end_) {
    in_end_ = input_->read(in_);
    in_at_ = 0;
    if (in_end_ == 0) damaged("unexpected end");
  }
  return in_[in_at_++];
}

// Bits are taken from the low end, and new bytes are placed above those already held. From 0xB5,
// bits(3) returns 5 and leaves 10110. A request for 0 bits returns 0 without touching the input.
std::uint32_t Inflater::bits(unsigned n) {
  while (bit_count_ < n) {
    bit_buffer_ |= static_cast<std::uint64_t>(next_byte()) << bit_count_;
    bit_count_ += 8;
  }
  const auto out = static_cast<std::uint32_t>(bit_buffer_ & ((std::uint64_t{1} << n) - 1));
  bit_buffer_ >>= n;
  bit_count_ -= n;
  return out;
}

// Unlike bits, running out of input is no error here: the look-ahead may want more bits than the
// last code of the stream needs.
bool Inflater::try_fill(unsigned n) {
  while (bit_count_ < n) {
    if (in_at_ == in_end_) {
      in_end_ = input_->read(in_);
      in_at_ = 0;
      if (in_end_ == 0) return false;
    }
    bit_buffer_ |= static_cast<std::uint64_t>(in_[in_at_++]) << bit_count_;
    bit_count_ += 8;
  }
  return true;
}

int Inflater::decode(const Huffman& h) {
  // Near the end of the input fewer bits may be at hand; a table entry no longer than those still holds.
  try_fill(fast_bits);
  const std::uint16_t entry = h.fast[bit_buffer_ & ((1u << fast_bits) - 1)];
  const unsigned len = entry >> 9;
  // Bits beyond bit_count_ are zero and could look like part of a code, so the match counts only
  // if its whole length is really held.
  if (entry != 0 && len <= bit_count_) {
    bit_buffer_ >>= len;
    bit_count_ -= len;
    return entry & 0x1FF;
  }
  // Nothing has been consumed yet, so the slow path starts at the first bit of the code.
  return decode_slow(h);
}

int Inflater::decode_slow(const Huffman& h) {
  int code = 0, first = 0, index = 0;
  for (unsigned len = 1; len <= max_bits; ++len) {
    code |= static_cast<int>(bits(1));
    const int count = h.count[len];
    // first is the lowest code of this length and index the number of symbols with shorter codes.
    // With the lengths {2, 1, 3, 3}, bits 1, 1, 0 reach length 3 with code 6, first 6 and index 2,
    // which selects symbol 2.
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  damaged("invalid code");
}

void Inflater::read_dynamic_tables() {
  const int nlen = static_cast<int>(bits(5)) + 257;
  const int ndist = static_cast<int>(bits(5)) + 1;
  const int ncode = static_cast<int>(bits(4)) + 4;
  const int max_dist = variant_ == Variant::Deflate64 ? distance_codes : deflate_distance_codes;
  // These limits also keep both sets of lengths within the array below.
  if (nlen > max_literal_codes || ndist > max_dist) damaged("too many length or distance codes");
  std::uint8_t lengths[max_literal_codes + distance_codes] = {};
  for (int i = 0; i < ncode; ++i) lengths[code_length_order[i]] = static_cast<std::uint8_t>(bits(3));
  Huffman code_lengths;
  build(code_lengths, lengths, 19);
  for (std::uint8_t& l : lengths) l = 0;
  int at = 0;
  // Literal and distance lengths form one sequence, so a repeat may cross from the first set into
  // the second.
  while (at < nlen + ndist) {
    const int symbol = decode(code_lengths);
    if (symbol < 16) {
      lengths[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat = 0;
    if (symbol == 16) {
      if (at == 0) damaged("repeat with no first length");
      value = lengths[at - 1];
      // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11 to 138
      // zeros.
      repeat = 3 + static_cast<int>(bits(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(bits(3));
    } else {
      repeat = 11 + static_cast<int>(bits(7));
    }
    // Checked before the copy, which would otherwise write beyond the announced lengths.
    if (at + repeat > nlen + ndist) damaged("too many lengths");
    while (repeat-- > 0) lengths[at++] = value;
  }
  // Without this code a coded block would have no way to end.
  if (lengths[end_of_block] == 0) damaged("no end-of-block code");
  build(literals_, lengths, nlen);
  build(distances_, lengths + nlen, ndist);
}

void Inflater::start_block() {
  final_block_ = bits(1) != 0;
  switch (bits(2)) {
    case 0: {
      // Stored: the rest of the current byte is dropped, then LEN and its complement.
      bit_buffer_ >>= bit_count_ % 8;
      bit_count_ -= bit_count_ % 8;
      const std::uint32_t len = bits(16);
      const std::uint32_t nlen = bits(16);
      // A length of 5 must be followed by 0xFFFA.
      if ((len ^ 0xFFFF) != nlen) damaged("stored block length does not match its complement");
      stored_left_ = len;
      state_ = State::Stored;
      return;
    }
    case 1: {
      std::uint8_t lengths[fixed_literal_codes + distance_codes];
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < fixed_literal_codes; ++s) lengths[s] = 8;
      for (int d = 0; d < distance_codes; ++d) lengths[fixed_literal_codes + d] = 5;
      build(literals_, lengths, fixed_literal_codes);
      build(distances_, lengths + fixed_literal_codes, distance_codes);
      state_ = State::Codes;
      return;
    }
    case 2:
      read_dynamic_tables();
      state_ = State::Codes;
      return;
    default:
      damaged("invalid block type");
  }
}

void Inflater::put(std::uint8_t byte, std::span<std::uint8_t> out, std::size_t& at) {
  window_[produced_ & window_mask] = byte;
  ++produced_;
  out[at++] = byte;
}

std::size_t Inflater::read(std::span<std::uint8_t> out) {
  std::size_t at = 0;
  while (at < out.size()) {
    // An unfinished match comes before the state switch, since it may be left over from a call
    // whose buffer filled up.
    if (copy_left_ > 0) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(copy_left_, out.size() - at));
      std::uint8_t* const window = window_.data();
      std::uint64_t p = produced_;
      for (std::uint32_t i = 0; i < n; ++i, ++p) {
        // Copying byte by byte lets a match read what it has just written: distance 1 and length 5
        // repeat the last byte five times. Reading before writing matters at distance 65536, where
        // source and target are the same slot.
        const std::uint8_t byte = window[(p - copy_distance_) & window_mask];
        window[p & window_mask] = byte;
        out[at++] = byte;
      }
      produced_ = p;
      copy_left_ -= n;
      continue;
    }
    switch (state_) {
      case State::Done:
        // Returns what this call produced; the following call returns 0, which marks the end.
        return at;
      case State::Header:
        start_block();
        continue;
      case State::Stored:
        if (stored_left_ == 0) {
          state_ = final_block_ ? State::Done : State::Header;
          continue;
        }
        // Taken through the bit buffer because look-ahead may still hold bytes of this block
        // there.
        put(static_cast<std::uint8_t>(bits(8)), out, at);
        --stored_left_;
        continue;
      case State::Codes:
        break;
    }
    const int symbol = decode(literals_);
    if (symbol < end_of_block) {
      put(static_cast<std::uint8_t>(symbol), out, at);
      continue;
    }
    if (symbol == end_of_block) {
      state_ = final_block_ ? State::Done : State::Header;
      continue;
    }
    const int length_code = symbol - 257;
    if (length_code >= 29) damaged("invalid length code");
    std::uint32_t length = 0;
    if (length_code == 28 && variant_ == Variant::Deflate64) {
      // The 16 extra bits give lengths from 3 to 65538, where plain deflate has a fixed 258.
      length = length64_base + bits(length64_extra);
    } else {
      length = length_base[length_code] + bits(length_extra[length_code]);
    }
    const int distance_code = decode(distances_);
    const int max_dist = variant_ == Variant::Deflate64 ? distance_codes : deflate_distance_codes;
    if (distance_code >= max_dist) damaged("invalid distance code");
    const std::uint32_t distance = distance_base[distance_code] + bits(distance_extra[distance_code]);
    // produced_ counts output across blocks, so a match may reach into earlier blocks but not
    // before the first byte.
    if (distance > produced_) damaged("distance too far back");
    // The match is recorded here and copied by the next turn of the loop.
    copy_left_ = length;
    copy_distance_ = distance;
  }
  return at;
}

}  // namespace platform::zip
