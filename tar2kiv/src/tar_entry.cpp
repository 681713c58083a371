#include "tar_entry.hpp"

#include <stdexcept>

#include "output_name.hpp"

namespace tar2kiv {
namespace {

namespace tar = platform::tar;

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

EntryPath entry_path(std::string_view member_path) {
  if (member_path.starts_with('/')) return {EntryPath::Status::Invalid, {}};
  std::string path;
  std::string_view last;
  for (std::size_t begin = 0; begin <= member_path.size();) {
    const std::size_t slash = std::min(member_path.find('/', begin), member_path.size());
    const std::string_view component = member_path.substr(begin, slash - begin);
    begin = slash + 1;
    if (component.empty() || component == ".") continue;
    if (!is_utf8(component)) return {EntryPath::Status::Invalid, {}};
    if (!path.empty()) path += '/';
    path += component;
    last = component;
  }
  if (path.empty() || last == "..") return {EntryPath::Status::Skip, {}};
  return {EntryPath::Status::Ok, std::move(path)};
}

MemberKind member_kind(const tar::Member& member) {
  const char type = member.type();
  switch (type) {
    case tar::type_gnu_long_name:
    case tar::type_gnu_long_link:
    case tar::type_pax_global:
    case tar::type_pax_extended:
      return MemberKind::Skip;
    case tar::type_symlink:
      return MemberKind::Link;
    case tar::type_directory:
      return MemberKind::Directory;
    default:
      break;
  }
  // Before POSIX a directory was a regular member whose name ends in "/"; a ustar header says what it is.
  const std::string_view name = member.name_field();
  if (!member.is_ustar() && name.ends_with('/')) return MemberKind::Directory;
  return type == tar::type_hard_link ? MemberKind::HardLink : MemberKind::File;
}

void MemberConverter::convert_all(tar::TarReader& reader) {
  while (const tar::Member* member = reader.next()) convert(*member, reader);
}

void MemberConverter::convert(const tar::Member& member, tar::TarReader& reader) {
  TarEntry entry;
  entry.uid = member.uid();
  entry.gid = member.gid();
  entry.mtime = member.header_mtime();
  entry.mode = static_cast<std::uint32_t>(member.mode());

  EntryPath path = entry_path(member.path);
  if (path.status == EntryPath::Status::Invalid) throw std::runtime_error(std::string(kEntryPathNotUtf8));
  if (path.status == EntryPath::Status::Skip) return;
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
      velmor::bases::types::Bytes data = reader.read_all_data();
      // A hard link normally carries no data: it shares the content of the file it names.
      if (data.empty() && kind == MemberKind::HardLink) {
        const EntryPath target = entry_path(member.link_path);
        const auto found = target.status == EntryPath::Status::Ok ? files_.find(target.path) : files_.end();
        if (found != files_.end()) {
          entry.kind = found->second;
          break;
        }
      }
      const std::uint64_t size = data.size();
      entry.kind = libkiv::create::FileKind{size, sink_.add_content(std::move(data))};
      break;
    }
  }
  sink_.add_entry(entry);
  if (const auto* file = std::get_if<libkiv::create::FileKind>(&entry.kind)) files_.insert_or_assign(entry.path, *file);
}

}  // namespace tar2kiv
