/*
 * Delivers an entry's decoded bytes and checks them against the recorded size and CRC-32.
 * FileRangeReader confines reading to the entry's compressed bytes, open_decoder puts the decoder
 * for the method on top, and EntryReader counts and sums what comes out. The closing checks run in
 * finish, which is reached by a read after the last byte or by read_to_end. A caller using read
 * must therefore go on until it returns 0 before relying on the data.
 */
#include "platform/zip/entry_reader.hpp"

#include <algorithm>

#include "method_decoders.hpp"
#include "platform/zip/crc32.hpp"
#include "platform/zip/entry.hpp"
#include "platform/zip/error.hpp"
#include "platform/zip/inflater.hpp"
#include "platform/zip/le.hpp"
#include "velmor/bases/codec/decoder.hpp"
#include "velmor/bases/codec/decoding_reader.hpp"
#include "velmor/bases/types/error.hpp"

namespace platform::zip {

namespace codec = velmor::bases::codec;

namespace {

constexpr std::size_t chunk = 64 * 1024;
// zip's LZMA header: version (2 bytes), size of the properties (2 bytes), then the properties.
constexpr std::size_t lzma_header = 4;
constexpr std::size_t lzma_props_size = 5;

// What a decoder's error says, without the reader's own prefix.
std::string error_detail(const velmor::Error& e) {
  constexpr std::string_view prefix = "zip: ";
  const auto* io = std::get_if<velmor::bases::types::error::IoError>(&e.kind());
  std::string text = io ? io->message : e.what();
  // fail_data puts the same prefix on again, so leaving it here would show it twice in the final
  // message.
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

std::unique_ptr<codec::Reader> through(std::unique_ptr<codec::Decoder> decoder, std::unique_ptr<codec::Reader> input) {
  return std::make_unique<codec::DecodingReader>(std::move(input), std::move(decoder));
}

std::unique_ptr<codec::Reader> through(codec::Codec c, std::unique_ptr<codec::Reader> input) {
  return through(codec::make_decoder(c), std::move(input));
}

// zip's LZMA: a small header with the properties, then a raw LZMA1 stream.
std::unique_ptr<codec::Reader> open_lzma(std::unique_ptr<codec::Reader> input, std::uint64_t uncompressed_size) {
  std::uint8_t header[lzma_header + lzma_props_size];
  // Reading the header here leaves the input at the first byte of the raw stream, where the
  // decoder has to start.
  if (input->read_full(header) != sizeof header) fail_data("LZMA entry too short for its header");
  if (le16(header, 2) != lzma_props_size) fail_data("LZMA entry with properties of an unknown size");
  const auto properties = std::span<const std::uint8_t>(header).subspan(lzma_header);
  return through(make_lzma1_decoder(properties, uncompressed_size), std::move(input));
}

}  // namespace

std::size_t FileRangeReader::read(std::span<std::uint8_t> buffer) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left_));
  if (want == 0) return 0;
  const std::size_t n = file_.pread(buffer.first(want), at_);
  // The end of the range was handled above, so nothing read here means that the file stops while
  // left_ bytes are still due.
  if (n == 0) fail_data("data ends before its recorded size");
  at_ += n;
  left_ -= n;
  return n;
}

std::unique_ptr<codec::Reader> open_decoder(std::uint16_t method, std::unique_ptr<codec::Reader> compressed,
                                            std::uint64_t uncompressed_size) {
  switch (method) {
    case static_cast<std::uint16_t>(Method::Stored):
      // Stored data needs no decoder; EntryReader still checks its length and CRC.
      return compressed;
    case static_cast<std::uint16_t>(Method::Deflate):
      return through(make_raw_deflate_decoder(), std::move(compressed));
    case static_cast<std::uint16_t>(Method::Deflate64):
      return std::make_unique<Inflater>(std::move(compressed), Inflater::Variant::Deflate64);
    case static_cast<std::uint16_t>(Method::Bzip2):
      return through(codec::Codec::Bzip2, std::move(compressed));
    case static_cast<std::uint16_t>(Method::Lzma):
      // The LZMA header has no length field, so the size recorded in the directory is handed to
      // the decoder.
      return open_lzma(std::move(compressed), uncompressed_size);
    case static_cast<std::uint16_t>(Method::Zstd):
    case zstd_old_method:
      return through(codec::Codec::Zstd, std::move(compressed));
    case static_cast<std::uint16_t>(Method::Xz):
      return through(codec::Codec::Xz, std::move(compressed));
    default:
      fail_data("unsupported compression method " + std::to_string(method));
  }
}

EntryReader::EntryReader(std::unique_ptr<codec::Reader> decoded, std::uint64_t size, std::uint32_t crc32,
                         std::string entry_name, std::uint16_t method)
    : decoded_(std::move(decoded)),
      size_(size),
      expected_crc_(crc32),
      entry_name_(std::move(entry_name)),
      method_(method) {}

void EntryReader::fail_damaged(const std::string& detail) const {
  // Stored data has no compressed format to blame, so the message carries just the entry and the
  // detail.
  if (method_ == static_cast<std::uint16_t>(Method::Stored)) fail_data("entry " + entry_name_ + ": " + detail);
  fail_data("entry " + entry_name_ + ": damaged " + std::string(method_name(method_)) + " data (" + detail + ")");
}

std::size_t EntryReader::read(std::span<std::uint8_t> buffer) {
  // An empty buffer says nothing about the end of the data, so it must not set off the closing
  // checks.
  if (buffer.empty()) return 0;
  const std::uint64_t left = size_ - produced_;
  if (left == 0) {
    finish();
    return 0;
  }
  // Asking for no more than the recorded size keeps surplus data out of the caller's buffer;
  // finish looks for it instead.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
  std::size_t n = 0;
  try {
    n = decoded_->read(buffer.first(want));
  } catch (const velmor::Error& e) {
    // Decoder errors do not know the entry, so they are thrown again with its name and method.
    fail_damaged(error_detail(e));
  }
  if (n == 0) fail_damaged("data ends before its recorded size");
  // The sum covers the n bytes really delivered, not the whole buffer, as a decoder may return
  // fewer than asked.
  crc_ = crc32_update(crc_, buffer.first(n));
  produced_ += n;
  return n;
}

void EntryReader::finish() {
  if (finished_) return;
  std::uint8_t probe = 0;
  std::size_t more = 0;
  try {
    // Asking for one byte more finds surplus output and also makes the decoder work through the
    // end of its stream, so a missing end marker can surface here.
    more = decoded_->read(std::span<std::uint8_t>(&probe, 1));
  } catch (const velmor::Error& e) {
    fail_damaged(error_detail(e));
  }
  if (more != 0) fail_damaged("data longer than its recorded size");
  if (crc_ != expected_crc_) fail_crc_mismatch(entry_name_);
  // Set after all the checks have passed, so a CRC mismatch is reported again if the caller reads
  // once more.
  finished_ = true;
}

std::vector<std::uint8_t> EntryReader::read_to_end() {
  std::vector<std::uint8_t> out;
  while (produced_ < size_) {
    // A step adds at most 1 MiB of room, so a huge recorded size does not by itself cause a huge
    // allocation.
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - produced_, chunk * 16));
    const std::size_t at = out.size();
    // Doubling, but never past the recorded size: the buffer ends up no larger than the data, and
    // never more than twice what was really decoded.
    if (at + room > out.capacity()) {
      // With 5 MiB of data and full reads, the sizes requested are 1, 2, 4 and 5 MiB.
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size_, std::max(2 * out.capacity(), at + room))));
    }
    out.resize(at + room);
    const std::size_t n = read(std::span<std::uint8_t>(out).subspan(at, room));
    // Cuts off the room that a short read left unfilled, so the next read appends directly after
    // real data.
    out.resize(at + n);
  }
  // The loop stops on the byte count, before any read that would run the closing checks; an empty
  // entry skips the loop altogether.
  finish();
  return out;
}

}  // namespace platform::zip
