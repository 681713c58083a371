// Reading an entry's data: its compressed bytes from the zip file, the decoder of its method, and
// the check of the decoded bytes against the recorded size and CRC-32.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/file.hpp"

namespace platform::zip {

// [offset, offset + size) of a file, read with pread so that other readers of the file do not
// disturb it. The file must outlive the reader.
class FileRangeReader final : public velmor::bases::codec::Reader {
 public:
  FileRangeReader(const velmor::bases::io::File& file, std::uint64_t offset, std::uint64_t size)
      : file_(file), at_(offset), left_(size) {}
  // A range that ends before its size is read is a truncation error.
  std::size_t read(std::span<std::uint8_t> buffer) override;

 private:
  const velmor::bases::io::File& file_;
  std::uint64_t at_;
  std::uint64_t left_;
};

// The decoder of a method over the compressed bytes. Throws for a method that is not decoded.
std::unique_ptr<velmor::bases::codec::Reader> open_decoder(std::uint16_t method,
                                                           std::unique_ptr<velmor::bases::codec::Reader> compressed,
                                                           std::uint64_t uncompressed_size);

// Decoded bytes, checked: a stream that ends before the recorded size or goes past it is an error, and
// at its end the CRC-32 must match. Never asks the decoder for more than one byte past the size.
// Every error names the entry, and for a compressed one its method: "entry x.txt: damaged deflate data".
class EntryReader final : public velmor::bases::codec::Reader {
 public:
  EntryReader(std::unique_ptr<velmor::bases::codec::Reader> decoded, std::uint64_t size, std::uint32_t crc32,
              std::string entry_name, std::uint16_t method);

  std::size_t read(std::span<std::uint8_t> buffer) override;
  // The whole data. Memory grows with what is decoded, not with what the header claims.
  std::vector<std::uint8_t> read_to_end();

  std::uint64_t size() const { return size_; }

 private:
  void finish();
  [[noreturn]] void fail_damaged(const std::string& detail) const;

  std::unique_ptr<velmor::bases::codec::Reader> decoded_;
  const std::uint64_t size_;
  const std::uint32_t expected_crc_;
  const std::string entry_name_;
  const std::uint16_t method_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
};

}  // namespace platform::zip
