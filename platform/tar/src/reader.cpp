/*
 * Turns a forward-only byte stream into tar members and their data. next() drains the previous
 * member, gathers the extension records ahead of a header, merges them into one Member and, for a
 * sparse one, reads and checks its map. After that the input stands at the member's first stored
 * data byte, and the read functions count stored_left_ down from there. A sparse member is read
 * through its list of pieces, with zeros made up for the holes. Malformed or truncated input ends
 * in an exception.
 */
#include "platform/tar/reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "velmor/bases/text.hpp"
#include "velmor/bases/types/error.hpp"

namespace platform::tar {
namespace {

// Long names and pax records are metadata: far below this in any sound archive.
constexpr std::uint64_t record_limit = 16u << 20;
// read_all_data's first allocation at most (whatever the header claims); each further one doubles
// what arrived.
constexpr std::uint64_t first_allocation = 1u << 20;
constexpr std::size_t skip_chunk = 64 * 1024;

using Records = std::vector<std::pair<std::string, std::string>>;

[[noreturn]] void fail(const std::string& message) {
  throw velmor::Error(velmor::bases::types::error::IoError::custom(EBADMSG, message));
}

std::string at(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

// The outer remainder turns a full block of padding into none: 513 bytes need 511 more, 1024 need
// 0.
std::uint64_t padding_of(std::uint64_t size) {
  return (header::block_size - size % header::block_size) % header::block_size;
}

// Accepts plain digits only, with no sign or blanks, and leaves value alone on failure. Twenty
// digits is the length of the largest 64-bit number, so longer text is refused even when it is
// just leading zeros.
bool parse_decimal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so v * 10 + digit cannot wrap.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// "<length> <key>=<value>\n" records; the length counts the whole record.
Records parse_pax(std::string_view data, std::uint64_t offset) {
  Records records;
  std::size_t pos = 0;
  while (pos < data.size()) {
    // NULs that run to the end of the data count as padding, not as a broken record.
    if (data[pos] == '\0' && data.find_first_not_of('\0', pos) == std::string_view::npos) break;
    const std::size_t space = data.find(' ', pos);
    std::uint64_t length = 0;
    // The length must reach past its own digits and the space, stay inside the data and end on a
    // newline. In "12 path=abc\n" the space is at 2 and the length is 12, so the body is the 8
    // bytes "path=abc".
    if (space == std::string_view::npos || !parse_decimal(data.substr(pos, space - pos), length) ||
        length <= space - pos + 1 || length > data.size() - pos || data[pos + length - 1] != '\n') {
      fail("malformed pax extended header" + at(offset));
    }
    const std::string_view body = data.substr(space + 1, pos + length - 1 - (space + 1));
    // The first '=' splits the record, so a value may contain more of them; a key may not be
    // empty.
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos || eq == 0) fail("malformed pax extended header" + at(offset));
    records.emplace_back(std::string(body.substr(0, eq)), std::string(body.substr(eq + 1)));
    pos += length;
  }
  return records;
}

// The pointer leads into the map and holds only as long as that entry does.
const std::string* find(const std::map<std::string, std::string>& pax, const std::string& key) {
  const auto it = pax.find(key);
  return it == pax.end() ? nullptr : &it->second;
}

std::string of_member(const std::string& path) { return " of " + velmor::bases::text::quote(path); }

enum class Negative { Fails, IsZero };

// Parses the field at the moment of the call. A negative number fails to parse as well, so the two
// failures are told apart afterwards, and IsZero forgives only the negative one.
std::uint64_t numeric_field(const Member& m, header::Field f, const char* name, Negative negative = Negative::Fails) {
  std::uint64_t value = 0;
  const auto bytes = header::field(m.block, f);
  if (header::parse_number(bytes, value)) return value;
  const std::string where = std::string(name) + " field in the tar header" + of_member(m.path) + at(m.offset);
  if (!header::is_negative_number(bytes)) fail("malformed " + where);
  if (negative == Negative::IsZero) return 0;
  fail("negative " + where);
}

// Seconds, maybe negative, maybe with a fraction: "1700000000", "-1", "1234.5". Before 1970 is 0.
std::optional<std::uint64_t> pax_seconds(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  // The fraction is checked and then dropped: "7." gives 7 and "1234.5" gives 1234, but "12.x" is
  // no number at all. With no dot, the whole text goes to parse_decimal.
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(fraction.begin(), fraction.end(), is_digit)) return std::nullopt;
  }
  std::uint64_t seconds = 0;
  if (!parse_decimal(whole, seconds)) return std::nullopt;
  return negative ? 0 : seconds;
}

// A record that is no plain decimal number is passed over rather than reported: uid "not-a-number"
// over a header uid of 7 gives 7.
std::uint64_t pax_or_field(const Member& m, const char* key, header::Field f, const char* name) {
  std::uint64_t value = 0;
  if (const std::string* text = find(m.pax, key); text && parse_decimal(*text, value)) return value;
  return numeric_field(m, f, name);
}

}  // namespace

std::uint64_t Member::mode() const { return numeric_field(*this, header::mode, "mode"); }
std::uint64_t Member::uid() const { return pax_or_field(*this, "uid", header::uid, "uid"); }
std::uint64_t Member::gid() const { return pax_or_field(*this, "gid", header::gid, "gid"); }
std::uint64_t Member::header_mtime() const { return numeric_field(*this, header::mtime, "mtime", Negative::IsZero); }

std::uint64_t Member::mtime() const {
  if (const std::string* text = find(pax, "mtime")) {
    if (const std::optional<std::uint64_t> seconds = pax_seconds(*text)) return *seconds;
  }
  return header_mtime();
}

std::optional<std::string> Member::pax_mtime() const {
  if (const std::string* text = find(pax, "mtime")) return *text;
  return std::nullopt;
}

// Keeps no position of its own: it reads through the owner's read_data, so reads through either
// continue where the other stopped.
class TarReader::DataReader final : public velmor::bases::codec::Reader {
 public:
  explicit DataReader(TarReader& owner) : owner_(owner) {}
  std::size_t read(std::span<std::uint8_t> buffer) override { return owner_.read_data(buffer); }

 private:
  TarReader& owner_;
};

TarReader::TarReader(velmor::bases::codec::Reader& input)
    : input_(input), data_reader_(std::make_unique<DataReader>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete DataReader, which the header
// only declares.
TarReader::~TarReader() = default;

// Fills the whole buffer or throws. The bytes that did arrive are counted first, so the message
// gives the offset where the stream broke off.
void TarReader::read_exact(std::span<std::uint8_t> buffer, const char* what) {
  const std::size_t got = input_.read_full(buffer);
  position_ += got;
  if (got < buffer.size()) fail(std::string("unexpected end of the tar stream in ") + what + at(position_));
}

// Reads and drops the bytes, since the input only goes forward. This also makes a stream cut off
// inside unread data or padding an error.
void TarReader::skip(std::uint64_t count) {
  std::array<std::uint8_t, skip_chunk> scratch;
  while (count > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
    read_exact(std::span(scratch).first(want), "member data");
    count -= want;
  }
}

std::string TarReader::read_record(std::uint64_t size, const char* what) {
  // Refused before a byte is read, so the claimed size cannot drive the memory used here.
  if (size > record_limit)
    fail(std::string(what) + " of " + std::to_string(size) + " bytes is too large" + at(position_));
  std::string text;
  std::array<std::uint8_t, skip_chunk> chunk;
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    read_exact(std::span(chunk).first(want), what);
    text.append(reinterpret_cast<const char*>(chunk.data()), want);
    left -= want;
  }
  // Brings the input back to a block boundary, where the next header starts.
  skip(padding_of(size));
  return text;
}

// Moves the input from wherever the reads stopped to the next header. It counts stored bytes, not
// logical ones, so the holes of a sparse member cost nothing to skip. Does nothing before the
// first member.
void TarReader::finish_member() {
  if (!has_member_) return;
  has_member_ = false;
  skip(stored_left_);
  skip(padding_);
  stored_left_ = padding_ = 0;
  segments_.clear();
  segment_ = 0;
  logical_ = 0;
}

const Member* TarReader::next() {
  if (ended_) return nullptr;
  finish_member();
  // These three live for one call, so they reach only the member that follows them; global records
  // go to global_ and stay in force for later members.
  Records extended;
  std::optional<std::string> long_name;
  std::optional<std::string> long_link;
  for (;;) {
    std::array<std::uint8_t, header::block_size> block;
    const std::uint64_t offset = position_;
    const std::size_t got = input_.read_full(block);
    position_ += got;
    // The zero test must come before the checksum test: a zero block stores 0, but its checksum
    // field counted as spaces sums to 256. Once ended_ is set, next() reads no further, so
    // whatever follows in the stream is left there.
    if (got == 0 || (got == block.size() && header::is_zero_block(block))) {
      ended_ = true;
      return nullptr;
    }
    if (got < block.size()) fail("unexpected end of the tar stream in a header" + at(position_));
    if (!header::checksum_matches(block)) fail("tar header checksum mismatch" + at(offset));
    std::uint64_t size = 0;
    // A negative size is named with its member, once the member's path is known.
    const bool negative_size = header::is_negative_number(header::field(block, header::size));
    if (!negative_size && !header::parse_number(header::field(block, header::size), size))
      fail("malformed size field in the tar header" + at(offset));

    const char type = static_cast<char>(block[header::typeflag.offset]);
    // An extension record has no member path to name, so its negative size is reported at once.
    if (negative_size && is_extension_record(type)) fail("negative size field in the tar header" + at(offset));
    if (type == type_gnu_long_name || type == type_gnu_long_link) {
      std::string text = read_record(size, type == type_gnu_long_name ? "a GNU long name" : "a GNU long link");
      // The name ends at its first NUL. Without one, find returns npos, the largest size, and min
      // keeps the whole text.
      text.resize(std::min(text.size(), text.find('\0')));
      (type == type_gnu_long_name ? long_name : long_link) = std::move(text);
      continue;
    }
    if (type == type_pax_extended || type == type_pax_global) {
      Records records = parse_pax(read_record(size, "a pax header"), offset);
      if (type == type_pax_global) {
        // Replaces key by key: global records not named again stay as they were.
        for (auto& [k, v] : records) global_[k] = std::move(v);
      } else {
        // Kept as a list, in order and with repeats, because sparse format 0.0 repeats its keys.
        extended.insert(extended.end(), std::make_move_iterator(records.begin()),
                        std::make_move_iterator(records.end()));
      }
      continue;
    }

    Member m;
    std::copy(block.begin(), block.end(), m.block.begin());
    m.offset = offset;
    // The order matters: global records first, then the member's own over them, the last of a
    // repeated key winning, and only then the empty ones go. That way an empty record of the
    // member also cancels a global one.
    m.pax = global_;
    for (const auto& [k, v] : extended) m.pax[k] = v;
    // An empty value cancels the record: the header's field counts again.
    std::erase_if(m.pax, [](const auto& kv) { return kv.second.empty(); });

    if (const std::string* p = find(m.pax, "path")) {
      m.path = *p;
    } else if (long_name) {
      m.path = *long_name;
    } else {
      const std::string_view prefix = header::text(block, header::prefix);
      const std::string_view name = header::text(block, header::name);
      // The prefix counts only under the ustar magic; old GNU headers use that area for other
      // fields.
      m.path = m.is_ustar() && !prefix.empty() ? std::string(prefix) + "/" + std::string(name) : std::string(name);
    }
    if (const std::string* p = find(m.pax, "linkpath")) {
      m.link_path = *p;
    } else if (long_link) {
      m.link_path = *long_link;
    } else {
      m.link_path = std::string(header::text(block, header::linkname));
    }
    // A pax size replaces the header field entirely, even a negative one, so the negative case is
    // reported only when there is no such record.
    if (const std::string* p = find(m.pax, "size")) {
      if (!parse_decimal(*p, size)) fail("malformed pax size record" + of_member(m.path) + at(offset));
    } else if (negative_size) {
      fail("negative size field in the tar header" + of_member(m.path) + at(offset));
    }

    // Installed before setup_sparse, which works on member_ and stored_left_ and may read map
    // blocks from the input.
    member_ = std::move(m);
    has_member_ = true;
    stored_left_ = size;
    // Stays right when a format 1.0 map is later taken off stored_left_, since that map fills
    // whole blocks.
    padding_ = padding_of(size);
    setup_sparse(extended);
    // For a sparse member in pax form, this record holds the real name and wins over the path
    // chosen above.
    if (const std::string* p = find(member_.pax, "GNU.sparse.name")) member_.path = *p;
    member_.size = member_.sparse ? member_.size : stored_left_;
    // Points at the reader's single member_, which the next call overwrites.
    return &member_;
  }
}

namespace {

// Each comma must be followed by a number. The loop runs once more at pos == size, so "1,2,"
// yields an empty last item and fails, as does empty text.
bool parse_number_list(std::string_view text, std::vector<std::uint64_t>& out) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    std::uint64_t v = 0;
    if (!parse_decimal(text.substr(pos, comma - pos), v)) return false;
    out.push_back(v);
    pos = comma + 1;
  }
  return true;
}

}  // namespace

void TarReader::sparse_error(const char* why) const {
  fail(std::string("invalid sparse member: ") + why + at(member_.offset));
}

// Picks the format: the type flag means old GNU, a major version 1.0, a single map record 0.1, and
// separate records 0.0. A member with none of these is left as an ordinary one.
void TarReader::setup_sparse(const Records& extended) {
  const auto& pax = member_.pax;
  SparseMap map;
  if (member_.type() == type_gnu_sparse) {
    map = parse_old_gnu_sparse();
  } else if (const std::string* major = find(pax, "GNU.sparse.major")) {
    map = parse_sparse_1_0(*major);
  } else if (const std::string* text = find(pax, "GNU.sparse.map")) {
    map = parse_sparse_0_1(*text);
  } else if (find(pax, "GNU.sparse.size") && (find(pax, "GNU.sparse.offset") || find(pax, "GNU.sparse.numblocks"))) {
    map = parse_sparse_0_0(extended);
  } else {
    return;
  }
  install_sparse(std::move(map));
}

// Old GNU: entries in the header, then in continuation blocks while the flag is set.
TarReader::SparseMap TarReader::parse_old_gnu_sparse() {
  SparseMap map;
  const auto entries = [&](std::span<const std::uint8_t> area) {
    for (std::size_t i = 0; i + header::gnu_sparse_entry_size <= area.size(); i += header::gnu_sparse_entry_size) {
      const auto entry = area.subspan(i, header::gnu_sparse_entry_size);
      // An entry that starts with a NUL byte ends the list in this area.
      if (entry[0] == 0) break;
      std::uint64_t off = 0, len = 0;
      if (!header::parse_number(entry.first(12), off) || !header::parse_number(entry.subspan(12, 12), len))
        sparse_error("malformed map entry");
      map.segments.push_back(Segment{off, len});
    }
  };
  entries(header::field(member_.block, header::gnu_sparse));
  if (!header::parse_number(header::field(member_.block, header::gnu_real_size), map.real_size)) {
    sparse_error("malformed real size");
  }
  bool more = member_.block[header::gnu_is_extended.offset] != 0;
  // Continuation blocks sit between the header and the data and are not part of the member's size,
  // so they move position_ but leave map_bytes at 0.
  while (more) {
    std::array<std::uint8_t, header::block_size> ext;
    read_exact(ext, "a sparse map");
    entries(header::field(ext, header::gnu_ext_sparse));
    more = ext[header::gnu_ext_is_extended.offset] != 0;
  }
  return map;
}

// Format 1.0: the map leads the data as decimal lines, padded to a block.
TarReader::SparseMap TarReader::parse_sparse_1_0(const std::string& major) {
  SparseMap map;
  if (major != "1") sparse_error("unknown format version");
  const std::string* size_text = find(member_.pax, "GNU.sparse.realsize");
  if (!size_text || !parse_decimal(*size_text, map.real_size)) sparse_error("missing real size");
  std::array<std::uint8_t, header::block_size> blk;
  // Starts as if a block were used up, so the first number loads one.
  std::size_t in_block = blk.size();
  const auto next_number = [&]() {
    std::string digits;
    for (;;) {
      if (in_block == blk.size()) {
        // Another map block must fit in the stored data as a whole. This keeps map_bytes within
        // stored_left_, so neither this subtraction nor the one in install_sparse can wrap.
        if (stored_left_ - map.map_bytes < blk.size()) sparse_error("map longer than the data");
        read_exact(blk, "a sparse map");
        map.map_bytes += blk.size();
        in_block = 0;
      }
      const char c = static_cast<char>(blk[in_block++]);
      if (c == '\n') break;
      // Keeps a map without newlines from collecting the member's whole data in this string.
      if (digits.size() > 20) sparse_error("malformed map");
      digits.push_back(c);
    }
    std::uint64_t v = 0;
    if (!parse_decimal(digits, v)) sparse_error("malformed map");
    return v;
  };
  // The count comes first, then an offset and a length for each piece. No room is reserved for the
  // count; the list grows only as numbers are read. The map "2\n0\n5\n100\n5\n" takes 12 bytes but
  // uses up a full block, and the data starts at the next one.
  const std::uint64_t count = next_number();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t off = next_number();
    map.segments.push_back(Segment{off, next_number()});
  }
  return map;
}

// Format 0.1: "offset,length,offset,length...".
TarReader::SparseMap TarReader::parse_sparse_0_1(const std::string& map_text) const {
  SparseMap map;
  std::vector<std::uint64_t> numbers;
  // "0,5,100,5" gives two pieces, bytes 0 to 4 and 100 to 104. An odd count would leave an offset
  // without its length.
  if (!map_text.empty() && (!parse_number_list(map_text, numbers) || numbers.size() % 2 != 0)) {
    sparse_error("malformed map");
  }
  for (std::size_t i = 0; i < numbers.size(); i += 2) map.segments.push_back(Segment{numbers[i], numbers[i + 1]});
  const std::string* size_text = find(member_.pax, "GNU.sparse.size");
  if (!size_text || !parse_decimal(*size_text, map.real_size)) sparse_error("missing real size");
  return map;
}

// Format 0.0: repeated offset and length records, in order.
TarReader::SparseMap TarReader::parse_sparse_0_0(const Records& extended) const {
  SparseMap map;
  bool have_offset = false;
  std::uint64_t off = 0;
  // Walks the raw list rather than member_.pax, where only the last of the repeated records is
  // left.
  for (const auto& [k, v] : extended) {
    std::uint64_t n = 0;
    if (k != "GNU.sparse.offset" && k != "GNU.sparse.numbytes") continue;
    if (!parse_decimal(v, n)) sparse_error("malformed map");
    const bool is_offset = k == "GNU.sparse.offset";
    // Offsets and lengths must alternate: this catches two offsets in a row as well as a length
    // with no offset before it.
    if (is_offset == have_offset) sparse_error("malformed map");
    if (!is_offset) map.segments.push_back(Segment{off, n});
    off = n;
    have_offset = is_offset;
  }
  if (have_offset) sparse_error("malformed map");
  // The lookup cannot be null: setup_sparse takes this path only when the record is present.
  if (!parse_decimal(*find(member_.pax, "GNU.sparse.size"), map.real_size)) sparse_error("missing real size");
  return map;
}

void TarReader::install_sparse(SparseMap map) {
  // From here on stored_left_ counts the data alone, without the map ahead of it.
  stored_left_ -= map.map_bytes;
  // The map must lie in order inside the file and account for every stored byte.
  std::uint64_t end = 0;
  std::uint64_t total = 0;
  for (const Segment& segment : map.segments) {
    // The length is compared first so that the subtraction cannot wrap. With a real size of 10,
    // the piece 8,4 is refused because 8 is past 10 - 4. Touching and empty pieces pass.
    if (segment.offset < end || segment.length > map.real_size || segment.offset > map.real_size - segment.length) {
      sparse_error("map out of order or past the end");
    }
    end = segment.offset + segment.length;
    // Cannot overflow: the pieces do not overlap and all end within real_size.
    total += segment.length;
  }
  if (total != stored_left_) sparse_error("map does not match the stored data");
  segments_ = std::move(map.segments);
  member_.sparse = true;
  member_.size = map.real_size;
}

// Returns at most one piece or one hole per call, so a short count is not the end. For size 10
// with one piece at 4 of length 2, a large buffer gets 4 zeros, then up to 2 stored bytes at a
// time, then 4 zeros, then 0.
std::size_t TarReader::read_data(std::span<std::uint8_t> buffer) {
  if (!has_member_ || buffer.empty()) return 0;
  if (!member_.sparse) return read_stored(buffer);
  if (logical_ >= member_.size) return 0;
  while (segment_ < segments_.size() && logical_ >= segments_[segment_].offset + segments_[segment_].length) ++segment_;
  if (segment_ < segments_.size() && logical_ >= segments_[segment_].offset) {
    const Segment& s = segments_[segment_];
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), s.offset + s.length - logical_));
    const std::size_t got = read_stored(buffer.first(want));
    logical_ += got;
    return got;
  }
  // Between pieces the hole ends at the next one; after the last piece it runs to the logical
  // size.
  const std::uint64_t hole_end = segment_ < segments_.size() ? segments_[segment_].offset : member_.size;
  const auto zeros = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), hole_end - logical_));
  std::memset(buffer.data(), 0, zeros);
  logical_ += zeros;
  return zeros;
}

velmor::bases::codec::Reader& TarReader::data() { return *data_reader_; }

std::vector<std::uint8_t> TarReader::read_all_data() {
  std::vector<std::uint8_t> out;
  if (!has_member_) return out;
  const auto remaining = [&] { return member_.sparse ? member_.size - logical_ : stored_left_; };
  while (remaining() > 0) {
    // Never more room than the member has left: the last growth ends at exactly its size.
    const std::size_t old = out.size();
    // Grows by the amount already read, but by at least first_allocation and at most what is left.
    // A 5 MiB member goes through 1, 2, 4 and 5 MiB.
    const auto room =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining(), std::max<std::uint64_t>(old, first_allocation)));
    // Asks for exactly this room; resize alone could allocate more.
    out.reserve(old + room);
    out.resize(old + room);
    std::size_t filled = 0;
    while (filled < room) filled += read_data(std::span(out).subspan(old + filled, room - filled));
  }
  return out;
}

// Leaves logical_ and segment_ alone, so for a sparse member only read_data keeps them in step
// with the stored bytes.
std::size_t TarReader::read_stored(std::span<std::uint8_t> buffer) {
  if (!has_member_ || buffer.empty() || stored_left_ == 0) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stored_left_));
  const std::size_t got = input_.read(buffer.first(want));
  // With stored bytes still due, a read of nothing can only mean that the stream was cut off.
  if (got == 0) fail("unexpected end of the tar stream in member data" + at(position_));
  position_ += got;
  stored_left_ -= got;
  return got;
}

}  // namespace platform::tar
