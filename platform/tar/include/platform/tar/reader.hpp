// A tar stream reader: ustar, GNU (long names, long links, sparse) and pax (extended and global
// headers, sparse formats 0.0, 0.1 and 1.0). Strictly forward: nothing is read ahead of a member.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/tar/header.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace platform::tar {

// Type flags the reader itself acts on.
inline constexpr char type_regular = '0';
inline constexpr char type_hard_link = '1';
inline constexpr char type_symlink = '2';
inline constexpr char type_directory = '5';
inline constexpr char type_gnu_long_name = 'L';
inline constexpr char type_gnu_long_link = 'K';
inline constexpr char type_gnu_sparse = 'S';
inline constexpr char type_pax_extended = 'x';
inline constexpr char type_pax_global = 'g';

// Long-name, long-link and pax records: read into the member they precede, never entries of their own.
constexpr bool is_extension_record(char type) {
  return type == type_gnu_long_name || type == type_gnu_long_link || type == type_pax_extended ||
         type == type_pax_global;
}

// One member, with its long-name, long-link and pax records applied.
struct Member {
  std::array<std::uint8_t, header::block_size> block{};  // the member's own header block
  std::string path;        // pax "path", GNU long name, ustar prefix "/" name, or the name field
  std::string link_path;   // pax "linkpath", GNU long link, or the link name field
  std::uint64_t size = 0;  // bytes the data reader yields (the full logical size of a sparse file)
  bool sparse = false;
  // Every pax record in force for this member: global ones, overridden by the member's own.
  std::map<std::string, std::string> pax;
  std::uint64_t offset = 0;  // where the header block starts in the stream

  char type() const { return static_cast<char>(block[header::typeflag.offset]); }
  bool is_ustar() const { return header::is_ustar(block); }
  // The header's own 100-byte name field up to its first NUL (no prefix, long name or pax path).
  std::string_view name_field() const { return header::text(block, header::name); }

  // Numeric fields, parsed when asked so that a malformed one fails where it is used (Io error naming
  // the member). A negative uid or gid is such an error too.
  std::uint64_t mode() const;
  std::uint64_t uid() const;           // pax "uid" when it is a decimal number, else the header field
  std::uint64_t gid() const;           // pax "gid" likewise
  std::uint64_t header_mtime() const;  // a time before 1970 is 0
  // The pax "mtime" record in whole seconds when it is a number, else the header field; before 1970 is 0.
  std::uint64_t mtime() const;
  // The pax "mtime" record as stored (decimal seconds, maybe with a fraction), if any.
  std::optional<std::string> pax_mtime() const;
};

class TarReader {
 public:
  // The input is read forward only; it must outlive the reader.
  explicit TarReader(velmor::bases::codec::Reader& input);
  ~TarReader();
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // The next member, after skipping what is left of the previous one's data. nullptr at the end
  // of the archive: the first all-zero header block, or the end of the stream on a header boundary.
  // Bad checksums, malformed records and truncation throw velmor::Error of kind Io.
  const Member* next();

  // The current member's data in order; 0 at its end. Holes of sparse members read as zeros.
  std::size_t read_data(std::span<std::uint8_t> buffer);
  // The current member's data as a reader (valid until next()).
  velmor::bases::codec::Reader& data();
  // The rest of the current member's data, in a buffer of exactly that size, grown as the bytes
  // arrive rather than allocated for the claimed size.
  std::vector<std::uint8_t> read_all_data();

  // A piece of a sparse member's data: where it lies in the member's logical content.
  struct Segment {
    std::uint64_t offset;
    std::uint64_t length;
  };
  // The current member's pieces in order (empty unless it is sparse); the stored data holds them
  // back to back.
  const std::vector<Segment>& sparse_segments() const { return segments_; }
  // Bytes of the current member's stored data not read yet: all of it right after next(), for a
  // sparse member without its holes. They start at position() in the input.
  std::uint64_t stored_left() const { return stored_left_; }
  // The current member's stored data as it lies in the input, holes not expanded. A member is read
  // either through this or through read_data, not both.
  std::size_t read_stored(std::span<std::uint8_t> buffer);

  // Bytes taken from the input so far.
  std::uint64_t position() const { return position_; }

 private:
  class DataReader;

  void read_exact(std::span<std::uint8_t> buffer, const char* what);
  void skip(std::uint64_t count);
  std::string read_record(std::uint64_t size, const char* what);
  void finish_member();
  // A sparse member's map as its format gives it: its pieces, its logical size, and the stored
  // bytes the map itself takes ahead of the data (format 1.0 only).
  struct SparseMap {
    std::vector<Segment> segments;
    std::uint64_t real_size = 0;
    std::uint64_t map_bytes = 0;
  };
  // Reads the current member's sparse map, when it has one, in whichever format it comes, and
  // installs it.
  void setup_sparse(const std::vector<std::pair<std::string, std::string>>& extended);
  SparseMap parse_old_gnu_sparse();
  SparseMap parse_sparse_1_0(const std::string& major);
  SparseMap parse_sparse_0_1(const std::string& map_text) const;
  SparseMap parse_sparse_0_0(const std::vector<std::pair<std::string, std::string>>& extended) const;
  // Checks the map against the member's stored data, then reads the member through it.
  void install_sparse(SparseMap map);
  [[noreturn]] void sparse_error(const char* why) const;

  velmor::bases::codec::Reader& input_;
  std::uint64_t position_ = 0;
  bool ended_ = false;
  std::map<std::string, std::string> global_;
  Member member_;
  bool has_member_ = false;

  // Data of the current member: stored bytes left, padding after them, and the sparse map.
  std::uint64_t stored_left_ = 0;
  std::uint64_t padding_ = 0;
  std::vector<Segment> segments_;
  std::size_t segment_ = 0;
  std::uint64_t logical_ = 0;  // logical position in a sparse member
  std::unique_ptr<DataReader> data_reader_;
};

}  // namespace platform::tar
