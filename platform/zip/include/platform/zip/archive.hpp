// A zip file opened through its central directory (zip64 included): its entries in directory order,
// where each entry's data lies, and a checking, decoding reader of that data. Every position and size
// taken from the file is checked against the file before use; entries whose data would overlap
// another's local header or the central directory are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip/entry.hpp"
#include "platform/zip/entry_reader.hpp"
#include "velmor/bases/io/file.hpp"

namespace platform::zip {

class ZipArchive {
 public:
  // Reads the end records and the whole central directory. A file that is no readable zip archive
  // throws the Format error of what is wrong with it.
  explicit ZipArchive(velmor::bases::io::File file);

  std::size_t len() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const { return entries_.at(index); }
  const velmor::bases::io::File& file() const { return *file_; }
  // The same read-only handle, for readers that outlive this object; it is read with pread only, so
  // that no reader moves a position another depends on.
  std::shared_ptr<const velmor::bases::io::File> shared_file() const { return file_; }

  // The offset of the entry's first data byte, after its local header. Checks that its compressed data
  // lies between that point and the next entry's local header (or the central directory).
  std::uint64_t data_start(std::size_t index) const;

  // The entry's decoded data, checked against its size and CRC-32. Refuses encrypted entries and
  // methods that are not decoded.
  std::unique_ptr<EntryReader> open_entry(std::size_t index) const;

 private:
  void read_directory();

  std::shared_ptr<const velmor::bases::io::File> file_;
  std::uint64_t file_size_ = 0;
  std::uint64_t directory_offset_ = 0;
  std::vector<Entry> entries_;
  // The local header offsets in increasing order: where each entry's data must end.
  std::vector<std::uint64_t> local_offsets_;
};

}  // namespace platform::zip
