#include "platform/zip/archive.hpp"

#include <algorithm>

#include "platform/zip/end_of_central_directory.hpp"
#include "platform/zip/error.hpp"
#include "platform/zip/le.hpp"
#include "platform/zip/local_header.hpp"
#include "platform/zip/name.hpp"
#include "platform/zip/zip64_end.hpp"

namespace platform::zip {

namespace {

struct DirectoryPlace {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // where the end records begin: the directory must end here
  // Bytes prepended to the zip after its offsets were written (a stub, a self-extractor): every
  // recorded offset is that much short.
  std::uint64_t shift = 0;
};

bool signature_at(const velmor::bases::io::File& file, std::uint64_t at, std::uint32_t signature) {
  std::uint8_t bytes[4];
  return file.pread(bytes, at) == sizeof bytes && le32(bytes, 0) == signature;
}

// The zip64 record where the locator says, or else right before the locator, where it lies when
// the whole zip was moved by a prefix.
std::uint64_t find_zip64_record(const velmor::bases::io::File& file, const Zip64Locator& locator,
                                std::uint64_t locator_at) {
  if (signature_at(file, locator.record_offset, Zip64EndOfCentralDirectory::record_signature))
    return locator.record_offset;
  const std::uint64_t adjacent = locator_at - Zip64EndOfCentralDirectory::fixed_size;
  if (adjacent > locator.record_offset && signature_at(file, adjacent, Zip64EndOfCentralDirectory::record_signature)) {
    return adjacent;
  }
  return locator.record_offset;  // parsing it gives the error
}

// The last end-of-central-directory record whose comment reaches exactly to the end of the file, or,
// failing that, the last whose comment fits.
std::uint64_t find_end_record(const velmor::bases::io::File& file, std::uint64_t file_size) {
  if (file_size < EndOfCentralDirectory::fixed_size) fail_structure("file too small to be a zip archive", 0);
  const std::uint64_t span =
      std::min<std::uint64_t>(file_size, EndOfCentralDirectory::fixed_size + EndOfCentralDirectory::max_comment_size);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(span));
  const std::uint64_t base = file_size - span;
  file.pread_exact(tail, base);
  std::optional<std::uint64_t> fitting;
  for (std::size_t at = tail.size() - EndOfCentralDirectory::fixed_size + 1; at-- > 0;) {
    if (le32(tail, at) != EndOfCentralDirectory::record_signature) continue;
    const std::size_t comment = le16(tail, at + record::offset_of(&EndOfCentralDirectory::comment_size));
    const std::size_t end = at + EndOfCentralDirectory::fixed_size + comment;
    if (end == tail.size()) return base + at;
    if (end < tail.size() && !fitting) fitting = base + at;
  }
  if (fitting) return *fitting;
  fail_structure("no end of central directory record", file_size);
}

DirectoryPlace locate_directory(const velmor::bases::io::File& file, std::uint64_t file_size) {
  const std::uint64_t eocd_at = find_end_record(file, file_size);
  std::uint8_t eocd_bytes[EndOfCentralDirectory::fixed_size];
  file.pread_exact(eocd_bytes, eocd_at);
  const EndOfCentralDirectory eocd = EndOfCentralDirectory::parse(eocd_bytes);

  // Without a locator, counts of 0xFFFF and sizes or offsets of 0xFFFFFFFF are what they say: zip
  // writers store exactly 65,535 entries that way.
  DirectoryEnd end = eocd;
  std::uint64_t end_at = eocd_at;
  std::uint8_t locator_bytes[Zip64Locator::fixed_size];
  const bool has_locator = eocd_at >= Zip64Locator::fixed_size &&
                           file.pread(locator_bytes, eocd_at - Zip64Locator::fixed_size) == Zip64Locator::fixed_size &&
                           Zip64Locator::matches(locator_bytes);
  if (has_locator) {
    const Zip64Locator locator = Zip64Locator::parse(locator_bytes);
    const std::uint64_t locator_at = eocd_at - Zip64Locator::fixed_size;
    if (locator.disks > 1) fail_structure("multi-disk zip archives are not read", locator_at);
    if (locator.record_offset > locator_at ||
        locator_at - locator.record_offset < Zip64EndOfCentralDirectory::fixed_size) {
      fail_structure("zip64 end of central directory out of place", locator_at);
    }
    const std::uint64_t record_at = find_zip64_record(file, locator, locator_at);
    std::uint8_t record_bytes[Zip64EndOfCentralDirectory::fixed_size];
    file.pread_exact(record_bytes, record_at);
    end = Zip64EndOfCentralDirectory::parse(record_bytes, record_at);
    end_at = record_at;
  }
  if (end.disk != 0 || end.disk_with_directory != 0 || end.entries_on_disk != end.entries) {
    fail_structure("multi-disk zip archives are not read", end_at);
  }
  DirectoryPlace place{end.entries, end.directory_size, end.directory_offset, end_at};
  if (place.offset > place.end || place.end - place.offset < place.size) {
    fail_structure("central directory out of place", eocd_at);
  }
  // A directory that ends short of the end records, with no header where it is said to begin but one
  // that many bytes further: the zip sits behind a prefix. Anything else is left for the parser.
  const std::uint64_t gap = place.end - place.offset - place.size;
  if (gap != 0 && !signature_at(file, place.offset, CentralHeader::record_signature) &&
      (place.entries == 0 || signature_at(file, place.offset + gap, CentralHeader::record_signature))) {
    place.shift = gap;
    place.offset += gap;
  }
  // Every header takes at least its fixed part: a count the directory cannot hold is a lie.
  if (place.entries > place.size / CentralHeader::fixed_size) {
    fail_structure("more entries claimed than the central directory holds", eocd_at);
  }
  return place;
}

}  // namespace

ZipArchive::ZipArchive(velmor::bases::io::File file)
    : file_(std::make_shared<const velmor::bases::io::File>(std::move(file))) {
  file_size_ = file_->size();
  read_directory();
}

void ZipArchive::read_directory() {
  const DirectoryPlace place = locate_directory(*file_, file_size_);
  directory_offset_ = place.offset;
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(place.size));
  file_->pread_exact(directory, place.offset);

  entries_.reserve(static_cast<std::size_t>(place.entries));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < place.entries; ++i) {
    const std::uint64_t header_at = place.offset + at;
    Entry e;
    e.header = CentralHeader::parse(directory, at, place.offset);
    if (e.header.disk_start != 0) fail_structure("entry on another disk", header_at);
    if (e.header.local_header_offset >= place.offset - place.shift) {
      fail_structure("local header offset past the entries", header_at);
    }
    // From here on the offset is where the header really lies.
    e.header.local_header_offset += place.shift;
    e.name = decode_entry_name(e.header);
    entries_.push_back(std::move(e));
  }

  local_offsets_.reserve(entries_.size());
  for (const Entry& e : entries_) local_offsets_.push_back(e.header.local_header_offset);
  std::sort(local_offsets_.begin(), local_offsets_.end());
  const auto shared = std::adjacent_find(local_offsets_.begin(), local_offsets_.end());
  if (shared != local_offsets_.end()) fail_structure("two entries share one local header", *shared);
}

std::uint64_t ZipArchive::data_start(std::size_t index) const {
  const Entry& e = entries_.at(index);
  const std::uint64_t offset = e.header.local_header_offset;
  // The entry's data must end before the next local header, or before the central directory.
  const auto next = std::upper_bound(local_offsets_.begin(), local_offsets_.end(), offset);
  const std::uint64_t limit = next == local_offsets_.end() ? directory_offset_ : *next;
  if (limit - offset < LocalHeader::fixed_size)
    fail_structure("entry " + e.name + ": local header overlaps what follows it", offset);
  std::uint8_t bytes[LocalHeader::fixed_size];
  file_->pread_exact(bytes, offset);
  const LocalHeader local = LocalHeader::parse(bytes, offset);
  const std::uint64_t start = local.data_start(offset);
  if (start > limit || limit - start < e.compressed_size()) {
    fail_structure("entry " + e.name + ": data overlaps what follows it", offset);
  }
  if (e.is_stored() && e.compressed_size() != e.uncompressed_size()) {
    fail_structure("entry " + e.name + ": stored, but its sizes differ", offset);
  }
  return start;
}

std::unique_ptr<EntryReader> ZipArchive::open_entry(std::size_t index) const {
  const Entry& e = entries_.at(index);
  if (e.is_encrypted()) fail_data("encrypted entry " + e.name + " (no password is given)");
  if (!method_supported(e.method())) {
    fail_data("entry " + e.name + " has the unsupported compression method " + std::to_string(e.method()));
  }
  const std::uint64_t start = data_start(index);
  auto compressed = std::make_unique<FileRangeReader>(*file_, start, e.compressed_size());
  return std::make_unique<EntryReader>(open_decoder(e.method(), std::move(compressed), e.uncompressed_size()),
                                       e.uncompressed_size(), e.header.crc32, e.name, e.method());
}

}  // namespace platform::zip
