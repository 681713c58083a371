/*
 * Turns tar members into calls on the sink. convert_all takes members from the read-ahead in
 * archive order and gives each one's data to convert as a stream. convert checks the path, picks
 * the kind and adds a file's content before its entry, since the entry carries the content's
 * address. Finished files stay in files_, where later hard links look them up.
 */
#include "tar_entry.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "member_read_ahead.hpp"
#include "velmor/bases/text.hpp"

namespace tar2kiv {
namespace {

namespace tar = platform::tar;

}  // namespace

// Rebuilds the path from its kept components, so "./d//f.txt/" and "d/f.txt" give the same string
// and a hard link finds its file however it is spelled. Problems come back as a status, not an
// exception, because a bad link target only means that no file is found.
EntryPath entry_path(std::string_view member_path) {
  if (member_path.find('\0') != std::string_view::npos) return {EntryPath::Status::HoldsNul, {}};
  if (member_path.starts_with('/')) return {EntryPath::Status::Absolute, {}};
  std::string path;
  std::string_view last;
  // With `<=`, an empty path or a trailing "/" yields one last empty component, which is dropped;
  // `begin` then passes the size and ends the loop.
  for (std::size_t begin = 0; begin <= member_path.size();) {
    const std::size_t slash = std::min(member_path.find('/', begin), member_path.size());
    const std::string_view component = member_path.substr(begin, slash - begin);
    begin = slash + 1;
    if (component.empty() || component == ".") continue;
    if (!velmor::bases::text::is_utf8(component)) return {EntryPath::Status::NotUtf8, {}};
    if (!path.empty()) path += '/';
    path += component;
    last = component;
  }
  // "x/.." has no name to give and is skipped, while "x/../y" is kept as it stands.
  if (path.empty() || last == "..") return {EntryPath::Status::Skip, {}};
  return {EntryPath::Status::Ok, std::move(path)};
}

MemberKind member_kind(const tar::Member& member) {
  const char type = member.type();
  if (tar::is_extension_record(type)) return MemberKind::Skip;
  if (type == tar::type_symlink) return MemberKind::Link;
  if (type == tar::type_directory) return MemberKind::Directory;
  // Before POSIX a directory was a regular member whose name ends in "/"; a ustar header says what it is.
  // The full path counts: behind a long name the name field holds only its first 100 bytes.
  if (!member.is_ustar() && member.path.ends_with('/')) return MemberKind::Directory;
  // Types without a case of their own, such as FIFOs and devices, become files.
  return type == tar::type_hard_link ? MemberKind::HardLink : MemberKind::File;
}

void MemberConverter::convert_all(tar::TarReader& reader) {
  MemberReadAhead ahead(reader, large_);
  try {
    while (std::optional<MemberReadAhead::Item> item = ahead.next()) {
      // A large member comes as a ready stream; a smaller one's bytes are wrapped below. For
      // directories and links the pointer stays null.
      std::unique_ptr<velmor::creator::InputReader> content = std::move(item->large);
      if (!content && holds_data(member_kind(item->member))) {
        content = std::make_unique<velmor::creator::MemoryInputReader>(std::move(item->data));
      }
      convert(item->member, std::move(content), item->hash);
      ahead.done(*item);
    }
  } catch (...) {
    // `ahead` is declared outside the try, so it still exists here. The rethrow destroys it, and
    // joining its thread could wait forever on a read that nothing has woken.
    if (interrupt_input_) interrupt_input_();
    throw;
  }
}

void MemberConverter::convert(const tar::Member& member, std::unique_ptr<velmor::creator::InputReader> content,
                              const velmor::creator::content_pack::ContentHash& hash) {
  TarEntry entry;
  entry.uid = member.uid();
  entry.gid = member.gid();
  entry.mtime = member.mtime();
  entry.mode = static_cast<std::uint32_t>(member.mode());

  EntryPath path = entry_path(member.path);
  const std::string named = velmor::bases::text::quote(member.path) + ": ";
  switch (path.status) {
    case EntryPath::Status::Ok:
      break;
    case EntryPath::Status::Skip:
      return;
    case EntryPath::Status::Absolute:
      throw std::runtime_error(named + "the member's path is absolute; only relative paths are converted");
    case EntryPath::Status::NotUtf8:
      throw std::runtime_error(named + std::string(entry_path_not_utf8));
    case EntryPath::Status::HoldsNul:
      throw std::runtime_error(named + std::string(invalid_path) + " (the member's path holds a NUL byte)");
  }
  entry.path = std::move(path.path);

  const MemberKind kind = member_kind(member);
  switch (kind) {
    case MemberKind::Skip:
      return;
    case MemberKind::Directory:
      entry.kind = libkiv::create::DirKind{};
      break;
    case MemberKind::Link:
      // A link to nothing cannot exist on a filesystem.
      if (member.link_path.empty()) return;
      entry.kind = libkiv::create::LinkKind{member.link_path};
      break;
    case MemberKind::HardLink:
    case MemberKind::File: {
      // A hard link normally carries no data: it shares the content of the file it names.
      if (kind == MemberKind::HardLink && content->size() == 0) {
        // The target must already have been converted as a file. A missing one, or one that is a
        // symbolic link, is not in files_, and the member then becomes an empty file of its own
        // below.
        const EntryPath target = entry_path(member.link_path);
        const auto found = target.status == EntryPath::Status::Ok ? files_.find(target.path) : files_.end();
        if (found != files_.end()) {
          // Copies the size and content address, so no second content is added.
          entry.kind = found->second;
          break;
        }
      }
      // Read before the move gives the stream away.
      const std::uint64_t size = content->size();
      entry.kind = libkiv::create::FileKind{size, sink_.add_content(std::move(content), hash)};
      break;
    }
  }
  sink_.add_entry(entry);
  // Hard links are recorded too, so a link to a link resolves. When a path occurs twice as a file,
  // later links get the newer one.
  if (const auto* file = std::get_if<libkiv::create::FileKind>(&entry.kind)) files_.insert_or_assign(entry.path, *file);
}

}  // namespace tar2kiv
