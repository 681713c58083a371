// Tar members as archive entries: the path rules, the member-type table and the conversion loop.
#pragma once

#include "velmor/creator/content_pack/cached_content_adder.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libkiv/create/entry_def.hpp"
#include "convert/spill_file.hpp"
#include "platform/tar/reader.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/bases/types.hpp"

namespace tar2kiv {

// The archive entry made from one member.
using TarEntry = libkiv::create::EntryDef;

inline constexpr std::string_view entry_path_not_utf8 = "Entry path must be utf-8";
inline constexpr std::string_view invalid_path = "Invalid path";

// A member's path after the path rules: "/"-separated components, repeated and trailing "/" and every
// "." dropped, ".." kept as a name.
struct EntryPath {
  enum class Status {
    Ok,
    Skip,      // nothing left (".", "./"), or ends in "..": there is no name to give the entry
    Absolute,  // starts with "/"
    NotUtf8,   // a component that is not UTF-8
    HoldsNul,  // a NUL byte (only a pax record can carry one): no filesystem name holds it
  };
  Status status = Status::Ok;
  std::string path;
};
EntryPath entry_path(std::string_view member_path);

// What a member becomes, by its type flag and the old-style directory rule.
enum class MemberKind { Skip, Directory, Link, HardLink, File };
MemberKind member_kind(const platform::tar::Member& member);
// Whether a member of this kind carries data for its entry.
inline bool holds_data(MemberKind kind) { return kind == MemberKind::File || kind == MemberKind::HardLink; }

// Where converted members go: the archive creator, or a test's record of them.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // `hash` is the content's BLAKE3 key, computed while the member was read ahead; `content` is at its start.
  virtual velmor::bases::types::ContentAddress add_content(std::unique_ptr<velmor::creator::InputReader> content,
                                                           const velmor::creator::content_pack::ContentHash& hash) = 0;
  virtual void add_entry(const TarEntry& entry) = 0;
};

// Where the data of members of `threshold` bytes or more (their logical size) goes instead of memory.
struct LargeMembers {
  // The plain tar file that the reader reads from its first byte: such a member is a byte range of it,
  // read through this one handle.
  std::shared_ptr<const velmor::bases::io::File> input_file;
  // Otherwise its stored data is copied into an unnamed file here (the output's directory).
  std::filesystem::path spill_dir;
  std::uint64_t threshold = convert::spill_threshold;
};

// Converts the members of one tar stream in archive order. A thread of its own reads members and their
// data a little ahead of the conversion (at most read_ahead_bytes, or one larger member), never past
// the end of the archive.
class MemberConverter {
 public:
  static constexpr std::uint64_t read_ahead_bytes = 64u << 20;

  // `interrupt_input`, when given, is called on a failure before the read-ahead thread is joined, to
  // wake it from a read that waits for input.
  explicit MemberConverter(EntrySink& sink, LargeMembers large = {}, std::function<void()> interrupt_input = {})
      : sink_(sink), large_(std::move(large)), interrupt_input_(std::move(interrupt_input)) {}

  // Every member up to the end of the archive. The first error, in archive order, ends the conversion:
  // the reader's (an Io error), the sink's, or a std::runtime_error naming a member whose path cannot be
  // converted.
  void convert_all(platform::tar::TarReader& reader);

 private:
  // One member; `content` is its data when its kind holds some (else null).
  void convert(const platform::tar::Member& member, std::unique_ptr<velmor::creator::InputReader> content,
               const velmor::creator::content_pack::ContentHash& hash);

  EntrySink& sink_;
  const LargeMembers large_;
  std::function<void()> interrupt_input_;
  // The files converted so far by entry path, for the hard links that name them.
  std::unordered_map<std::string, libkiv::create::FileKind> files_;
};

}  // namespace tar2kiv
