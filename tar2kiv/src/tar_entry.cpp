#include "tar_entry.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "output_name.hpp"
#include "sparse_source.hpp"
#include "velmor/bases/text.hpp"
#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/in_flight.hpp"
#include "velmor/bases/sync/thread.hpp"
#include "velmor/creator/input_file.hpp"

namespace tar2kiv {
namespace {

namespace tar = platform::tar;

namespace sync = velmor::bases::sync;
using velmor::bases::types::Bytes;

bool holds_data(MemberKind kind) { return kind == MemberKind::File || kind == MemberKind::HardLink; }

// Members read ahead of their conversion, in order: a "Tar reader" thread reads them and a "Content
// hasher" thread computes their contents' keys, so neither task lies on the creating thread, which
// is the conversion's critical path. Memory is budgeted in units: a member costs one unit and one
// more per unit of its size, at most the whole budget; a large member, staged on disk rather than in
// memory, a quarter of it, so that few wait staged at once.
class MemberReadAhead {
 public:
  static constexpr std::uint64_t unit = 1u << 20;
  static constexpr std::size_t units = MemberConverter::read_ahead_bytes / unit;
  static constexpr std::size_t large_cost = units / 4;

  struct Item {
    tar::Member member;
    Bytes data;
    std::unique_ptr<velmor::creator::InputReader> large;  // the data of a large member, in place of `data`
    velmor::creator::content_pack::ContentHash hash{};
    std::size_t cost = 0;
    std::exception_ptr failure;  // the reader's, after every member before it
  };

  MemberReadAhead(tar::TarReader& reader, const LargeMembers& large) : large_(large), budget_(units) {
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
        const bool large = member->size >= large_.threshold;
        const std::size_t cost =
            large ? large_cost : static_cast<std::size_t>(std::min<std::uint64_t>(units, 1 + member->size / unit));
        Item item{*member, {}, {}, {}, cost, {}};
        for (std::size_t i = 0; i < item.cost; ++i) {
          if (!budget_.acquire()) return;
        }
        if (holds_data(member_kind(*member)) && header_fields_parse(*member)) {
          if (large || member->sparse) {
            item.large = streamed_source(reader, *member, large);
          } else {
            item.data = reader.read_all_data();
          }
        }
        if (!sender.send(std::move(item))) return;
      }
    } catch (...) {
      sender.send(Item{{}, {}, {}, {}, 0, std::current_exception()});
    }
  }

  void hash() {
    sync::ChannelSender<Item> sender = std::move(sender_);
    sync::ChannelReceiver<Item> read = std::move(read_receiver_);
    while (std::optional<Item> item = read.receive()) {
      try {
        if (!item->failure && item->large) {
          item->hash = velmor::creator::content_pack::hash_content(item->large);
        } else if (!item->failure && holds_data(member_kind(item->member))) {
          item->hash = velmor::creator::content_pack::hash_bytes(item->data);
        }
      } catch (...) {
        item = Item{{}, {}, {}, {}, 0, std::current_exception()};
      }
      if (!sender.send(std::move(*item))) break;
    }
    read.close();  // the reader stops at its next send
  }

  // The member's data as a stream: a large member's stored data is a range of the plain tar file, or
  // copied into an unnamed file, a small one's is read into memory; a sparse member's holes are added
  // as it is read, never held.
  std::unique_ptr<velmor::creator::InputReader> streamed_source(tar::TarReader& reader, const tar::Member& member,
                                                                bool large) const {
    const std::uint64_t stored = reader.stored_left();
    std::unique_ptr<velmor::creator::InputReader> source;
    if (!large) {
      // Grown as the bytes arrive, as for any member: the size is only what the header claims.
      Bytes bytes;
      while (bytes.size() < stored) {
        const std::size_t old = bytes.size();
        const auto room =
            static_cast<std::size_t>(std::min<std::uint64_t>(stored - old, std::max<std::size_t>(old, 64 * 1024)));
        bytes.reserve(old + room);
        bytes.resize(old + room);
        for (std::size_t filled = 0; filled < room;) {
          filled += reader.read_stored(std::span(bytes).subspan(old + filled));
        }
      }
      source = std::make_unique<velmor::creator::MemoryInputReader>(std::move(bytes));
    } else if (large_.input_file) {
      // The reader skips over these bytes at its next member.
      source = velmor::creator::InputFile::new_range(velmor::bases::io::File::open_read(*large_.input_file),
                                                     reader.position(), stored);
    } else {
      StoredData data(reader);
      source = velmor::creator::InputFile::new_range(convert::spill_to_temporary(data, large_.spill_dir), 0,
                                                     stored);
    }
    if (!member.sparse) return source;
    return std::make_unique<SparseSource>(std::move(source), reader.sparse_segments(), member.size);
  }

  // A member's stored data as a stream.
  class StoredData final : public velmor::bases::codec::Reader {
   public:
    explicit StoredData(tar::TarReader& reader) : reader_(reader) {}
    std::size_t read(std::span<std::uint8_t> buffer) override { return reader_.read_stored(buffer); }

   private:
    tar::TarReader& reader_;
  };

  // A malformed field is the member's error, met by its conversion before any of its data is read.
  static bool header_fields_parse(const tar::Member& member) {
    try {
      (void)member.uid(), (void)member.gid(), (void)member.mtime(), (void)member.mode();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  const LargeMembers& large_;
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
    if (!velmor::bases::text::is_utf8(component)) return {EntryPath::Status::NotUtf8, {}};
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
  MemberReadAhead ahead(reader, large_);
  try {
    while (std::optional<MemberReadAhead::Item> item = ahead.next()) {
      std::unique_ptr<velmor::creator::InputReader> content = std::move(item->large);
      if (!content && holds_data(member_kind(item->member))) {
        content = std::make_unique<velmor::creator::MemoryInputReader>(std::move(item->data));
      }
      convert(item->member, std::move(content), item->hash);
      ahead.done(*item);
    }
  } catch (...) {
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
      if (kind == MemberKind::HardLink && (!content || content->size() == 0)) {
        const EntryPath target = entry_path(member.link_path);
        const auto found = target.status == EntryPath::Status::Ok ? files_.find(target.path) : files_.end();
        if (found != files_.end()) {
          entry.kind = found->second;
          break;
        }
      }
      if (!content) content = std::make_unique<velmor::creator::MemoryInputReader>(Bytes{});
      const std::uint64_t size = content->size();
      entry.kind = libkiv::create::FileKind{size, sink_.add_content(std::move(content), hash)};
      break;
    }
  }
  sink_.add_entry(entry);
  if (const auto* file = std::get_if<libkiv::create::FileKind>(&entry.kind)) files_.insert_or_assign(entry.path, *file);
}

}  // namespace tar2kiv
