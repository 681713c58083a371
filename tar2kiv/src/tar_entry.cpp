#include "tar_entry.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "output_name.hpp"
#include "velmor/bases/text.hpp"
#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/in_flight.hpp"
#include "velmor/bases/sync/thread.hpp"

namespace tar2kiv {
namespace {

namespace tar = platform::tar;

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = velmor::bases::text::utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace sync = velmor::bases::sync;
using velmor::bases::types::Bytes;

bool holds_data(MemberKind kind) { return kind == MemberKind::File || kind == MemberKind::HardLink; }

// Members read ahead of their conversion, in order: a "Tar reader" thread reads them and a "Content
// hasher" thread computes their contents' keys, so neither task lies on the creating thread, which
// is the conversion's critical path. Memory is budgeted in units: a member costs one unit and one
// more per unit of its size, at most the whole budget.
class MemberReadAhead {
 public:
  static constexpr std::uint64_t unit = 1u << 20;
  static constexpr std::size_t units = MemberConverter::read_ahead_bytes / unit;

  struct Item {
    tar::Member member;
    Bytes data;
    velmor::creator::content_pack::ContentHash hash{};
    std::size_t cost = 0;
    std::exception_ptr failure;  // the reader's, after every member before it
  };

  explicit MemberReadAhead(tar::TarReader& reader) : budget_(units) {
    std::tie(read_sender_, read_receiver_) = sync::channel<Item>();
    std::tie(sender_, receiver_) = sync::channel<Item>();
    hasher_ = sync::spawn("Content hasher", [this] { hash(); });
    thread_ = sync::spawn("Tar reader", [this, &reader] { run(reader); });
  }
  // Wakes the thread wherever it waits; a read of the input in progress runs to its end.
  ~MemberReadAhead() {
    receiver_.close();
    budget_.close();
    thread_.join();
    hasher_.join();
  }
  MemberReadAhead(const MemberReadAhead&) = delete;
  MemberReadAhead& operator=(const MemberReadAhead&) = delete;

  // The next member; none at the end of the archive. Throws the reader's error in its place.
  std::optional<Item> next() {
    std::optional<Item> item = receiver_.receive();
    if (item && item->failure) std::rethrow_exception(item->failure);
    return item;
  }
  void done(const Item& item) {
    for (std::size_t i = 0; i < item.cost; ++i) budget_.release();
  }

 private:
  void run(tar::TarReader& reader) {
    sync::ChannelSender<Item> sender = std::move(read_sender_);  // the queue ends when this thread does
    try {
      while (const tar::Member* member = reader.next()) {
        Item item{*member, {}, {}, static_cast<std::size_t>(std::min<std::uint64_t>(units, 1 + member->size / unit)), {}};
        for (std::size_t i = 0; i < item.cost; ++i) {
          if (!budget_.acquire()) return;
        }
        if (holds_data(member_kind(*member)) && header_fields_parse(*member)) item.data = reader.read_all_data();
        if (!sender.send(std::move(item))) return;
      }
    } catch (...) {
      sender.send(Item{{}, {}, {}, 0, std::current_exception()});
    }
  }

  void hash() {
    sync::ChannelSender<Item> sender = std::move(sender_);
    sync::ChannelReceiver<Item> read = std::move(read_receiver_);
    while (std::optional<Item> item = read.receive()) {
      if (!item->failure && holds_data(member_kind(item->member))) {
        item->hash = velmor::creator::content_pack::hash_bytes(item->data);
      }
      if (!sender.send(std::move(*item))) break;
    }
    read.close();  // the reader stops at its next send
  }

  // A malformed field is the member's error, met by its conversion before any of its data is read.
  static bool header_fields_parse(const tar::Member& member) {
    try {
      (void)member.uid(), (void)member.gid(), (void)member.mtime(), (void)member.mode();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  sync::InFlight budget_;
  sync::ChannelSender<Item> read_sender_;
  sync::ChannelReceiver<Item> read_receiver_;
  sync::ChannelSender<Item> sender_;
  sync::ChannelReceiver<Item> receiver_;
  std::thread hasher_;  // last: started once everything above exists
  std::thread thread_;
};

}  // namespace

EntryPath entry_path(std::string_view member_path) {
  if (member_path.find('\0') != std::string_view::npos) return {EntryPath::Status::HoldsNul, {}};
  if (member_path.starts_with('/')) return {EntryPath::Status::Absolute, {}};
  std::string path;
  std::string_view last;
  for (std::size_t begin = 0; begin <= member_path.size();) {
    const std::size_t slash = std::min(member_path.find('/', begin), member_path.size());
    const std::string_view component = member_path.substr(begin, slash - begin);
    begin = slash + 1;
    if (component.empty() || component == ".") continue;
    if (!is_utf8(component)) return {EntryPath::Status::NotUtf8, {}};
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
  // The full path counts: behind a long name the name field holds only its first 100 bytes.
  if (!member.is_ustar() && member.path.ends_with('/')) return MemberKind::Directory;
  return type == tar::type_hard_link ? MemberKind::HardLink : MemberKind::File;
}

void MemberConverter::convert_all(tar::TarReader& reader) {
  MemberReadAhead ahead(reader);
  try {
    while (std::optional<MemberReadAhead::Item> item = ahead.next()) {
      convert(item->member, std::move(item->data), item->hash);
      ahead.done(*item);
    }
  } catch (...) {
    if (interrupt_input_) interrupt_input_();
    throw;
  }
}

void MemberConverter::convert(const tar::Member& member, Bytes data,
                              const velmor::creator::content_pack::ContentHash& hash) {
  TarEntry entry;
  entry.uid = member.uid();
  entry.gid = member.gid();
  entry.mtime = member.mtime();
  entry.mode = static_cast<std::uint32_t>(member.mode());

  EntryPath path = entry_path(member.path);
  const std::string named = velmor::bases::text::quote(member.path) + ": ";
  switch (path.status) {
    case EntryPath::Status::Ok: break;
    case EntryPath::Status::Skip: return;
    case EntryPath::Status::Absolute:
      throw std::runtime_error(named + "the member's path is absolute; only relative paths are converted");
    case EntryPath::Status::NotUtf8: throw std::runtime_error(named + std::string(kEntryPathNotUtf8));
    case EntryPath::Status::HoldsNul:
      throw std::runtime_error(named + std::string(kInvalidPath) + " (the member's path holds a NUL byte)");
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
      if (data.empty() && kind == MemberKind::HardLink) {
        const EntryPath target = entry_path(member.link_path);
        const auto found = target.status == EntryPath::Status::Ok ? files_.find(target.path) : files_.end();
        if (found != files_.end()) {
          entry.kind = found->second;
          break;
        }
      }
      const std::uint64_t size = data.size();
      entry.kind = libkiv::create::FileKind{size, sink_.add_content(std::move(data), hash)};
      break;
    }
  }
  sink_.add_entry(entry);
  if (const auto* file = std::get_if<libkiv::create::FileKind>(&entry.kind)) files_.insert_or_assign(entry.path, *file);
}

}  // namespace tar2kiv
