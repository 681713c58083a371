/*
 * Serves a kiv archive as a file tree: inode numbers and names go in, and attributes, link
 * targets, listings or file bytes come out, or else an errno. Inode numbers become entry indexes
 * through entry_of, and lookups and listings fill the same name cache, so a listing makes the
 * lookups after it cheap. File content goes through a table of open files: open puts a region
 * there, reads take it from there, and release drops it when the last opener is gone, so a read
 * without an open fails with EBADF.
 */
#include "libkiv/kiv_fs/kiv_fs.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>

#include "velmor/bases/io/compression/seekable_decoder.hpp"
#include "libkiv/common/index_names.hpp"
#include "velmor/bases/types/error.hpp"

namespace libkiv::kiv_fs {
namespace {

using velmor::Error;

// A damaged archive is answered with an errno: the mount goes on serving the rest.
template <class T, class F>
Answer<T> guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception&) {
    // Running out of memory ends here too, since std::bad_alloc is a std::exception, and so does
    // such an exception thrown by a caller's callback inside the body.
    return Errno{EIO};
  }
}

// The longest name the kernel takes in a listing.
constexpr std::size_t max_name_bytes = 255;

// Names the kernel refuses in a listing (it would fail the whole listing with EIO) are left out,
// and so are "." and "..": the listing has its own, and a stored one would shadow them.
bool listable(std::span<const std::uint8_t> name) {
  // The limit counts bytes, not characters: 128 two-byte characters make 256 bytes and are
  // refused.
  if (name.empty() || name.size() > max_name_bytes) return false;
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  if (text == "." || text == "..") return false;
  return std::none_of(name.begin(), name.end(), [](std::uint8_t b) { return b == '/' || b == 0; });
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Listing positions: 0 ".", 1 "..", then child k at k + 2.
constexpr std::uint64_t first_child_position = 2;

}  // namespace

KivFs KivFs::create(kiv::Kiv kiv) {
  // Read before the call below: arguments are evaluated in no fixed order, so kiv could already be
  // moved from.
  const Range root = Range::from(kiv.root_index());
  return create_from_root(std::move(kiv), root);
}

KivFs KivFs::create_from_root(kiv::Kiv kiv, Range root) {
  auto entries = kiv.container()->get_index_for_name(common::entries_index_name);
  const auto properties = kiv::create_properties(*kiv.container(), entries);
  return KivFs(std::move(kiv), root, std::move(entries), properties);
}

KivFs::KivFs(kiv::Kiv kiv, Range root, velmor::reader::directory_pack::Index entries,
             const common::properties::AllProperties& properties)
    : kiv_(std::move(kiv)),
      entries_offset_(entries.entry_offset),
      entries_count_(entries.entry_count),
      root_(root),
      entries_(properties),
      comparator_(properties.store, properties.name) {}

// The root has an inode number but no entry, so callers answer for it before coming here. With 5
// entries starting at offset 10, number 4 gives index 14 and number 5 throws.
EntryIdx KivFs::entry_of(Ino ino) const {
  const std::uint64_t number = ino.entry_number();
  if (ino.is_root() || number >= entries_count_.value) throw Error::other("Invalid id");
  return EntryIdx(static_cast<std::uint32_t>(entries_offset_.value + number));
}

// An empty result means that the inode is not a directory, which callers turn into ENOTDIR; an
// empty directory still has a range, with a count of 0.
std::optional<Range> KivFs::children_of(Ino dir) const {
  if (dir.is_root()) return root_;
  return entries_.light_dir(entry_of(dir)).children;
}

// Counts and caches an entry after its attributes are built, so one that throws is neither counted
// nor remembered and is tried again on the next call.
Attr KivFs::attr_of(EntryIdx idx) {
  if (auto cached = attrs_.get(idx.value)) return *cached;
  const Attr attr = entries_.attr(idx);
  ++stats_.attr_builds;
  attrs_.put(idx.value, attr);
  return attr;
}

Answer<Attr> KivFs::lookup(Ino parent, std::span<const std::uint8_t> name) {
  return guarded<Attr>([&]() -> Answer<Attr> {
    // The key owns a copy of the name, because the cache keeps it after the caller's bytes are
    // gone.
    NameKey key{parent.value(), std::string(as_text(name))};
    std::optional<EntryIdx> found;
    // A hit can itself hold nothing: that is a name already searched for and not found, answered
    // with ENOENT without a new search.
    if (auto cached = names_.get(key)) {
      found = *cached;
    } else {
      const auto children = children_of(parent);
      if (!children) return Errno{ENOTDIR};
      ++stats_.name_searches;
      auto compare = comparator_.compare_with(name);
      // The position counts from the start of the parent's range: with children beginning at 40,
      // position 3 is entry 43.
      if (const auto position = children->find(compare)) found = EntryIdx(children->begin.value + *position);
      // Misses are stored as well as finds. A parent that is not a directory has returned before
      // this, so ENOTDIR is not cached.
      names_.put(std::move(key), found);
    }
    if (!found) return Errno{ENOENT};
    return attr_of(*found);
  });
}

Answer<Attr> KivFs::getattr(Ino ino) {
  return guarded<Attr>([&]() -> Answer<Attr> {
    if (ino.is_root()) return root_attr();
    return attr_of(entry_of(ino));
  });
}

Answer<std::vector<std::uint8_t>> KivFs::readlink(Ino ino) {
  return guarded<std::vector<std::uint8_t>>([&]() -> Answer<std::vector<std::uint8_t>> {
    if (ino.is_root()) return Errno{ENOLINK};
    auto target = entries_.link_target(entry_of(ino));
    if (!target) return Errno{ENOLINK};
    return std::move(*target);
  });
}

// Checks the type and keeps no state: listings find the children again from the inode number, so
// there is nothing to release.
Answer<Done> KivFs::opendir(Ino ino) {
  return guarded<Done>([&]() -> Answer<Done> {
    if (!children_of(ino)) return Errno{ENOTDIR};
    return Done{};
  });
}

Answer<Done> KivFs::readdir(Ino dir, std::int64_t offset, const std::function<bool(const DirRecord&)>& add) {
  return guarded<Done>([&]() -> Answer<Done> {
    if (offset < 0) return Errno{EINVAL};
    const auto children = children_of(dir);
    if (!children) return Errno{ENOTDIR};
    // With 3 children the end is 5: positions 0 to 4 give records with offsets 1 to 5, and a call
    // resuming at 5 adds nothing and succeeds.
    const std::uint64_t end = first_child_position + children->count().value;
    // Each record's offset is the position after it, so no record shares the offset 0 that
    // starts a listing: a reader taking one record at a time never sees "." again.
    for (auto position = static_cast<std::uint64_t>(offset); position < end; ++position) {
      const auto next = static_cast<std::int64_t>(position + 1);
      if (position == 0) {
        // A false from add means the record was not taken. The reader then resumes from the offset
        // of the last one taken, which is this position again.
        if (!add(DirRecord{dir, next, EntryType::Dir, "."})) break;
        continue;
      }
      if (position == 1) {
        // The root is its own parent, and a directory with no recorded parent lies directly under
        // the root.
        Ino up = Ino::root();
        if (!dir.is_root()) {
          if (const auto parent = entries_.parent(entry_of(dir))) up = Ino::from(*parent);
        }
        if (!add(DirRecord{up, next, EntryType::Dir, ".."})) break;
        continue;
      }
      const EntryIdx child(static_cast<std::uint32_t>(children->begin.value + (position - first_child_position)));
      const auto path = entries_.common_path(child);
      // A listed name is looked up next, most of the time.
      names_.put(NameKey{dir.value(), std::string(as_text(path.name))}, child);
      // A skipped name still uses up its position, so the offsets of the records after it do not
      // shift between calls.
      if (!listable(path.name)) continue;
      if (!add(DirRecord{Ino::from(child), next, path.kind, as_text(path.name)})) break;
    }
    return Done{};
  });
}

Answer<Done> KivFs::open(Ino ino) {
  return guarded<Done>([&]() -> Answer<Done> {
    // Further opens of the same inode share one region and just raise the count, so each
    // successful open needs its own release.
    if (const auto it = open_files_.find(ino.value()); it != open_files_.end()) {
      ++it->second.open_count;
      return Done{};
    }
    if (ino.is_root()) return Errno{EISDIR};
    const auto file = entries_.light_file(entry_of(ino));
    if (file.kind == EntryType::Dir) return Errno{EISDIR};
    if (file.kind == EntryType::Link) return Errno{ENOENT};
    // Content is dereferenced without a test, which relies on directories and links having been
    // turned away above.
    auto bytes = kiv_.container()->get_bytes(*file.content);
    if (std::holds_alternative<velmor::reader::velmor::MissingPack>(bytes)) return Errno{ENOMEDIUM};
    open_files_.emplace(ino.value(), OpenFile{std::move(std::get<velmor::bases::io::ByteRegion>(bytes)), 1});
    return Done{};
  });
}

// Works out which part of an open file a read covers, without reading it. The window points into
// the table of open files, so it must not be used after the file's last release.
Answer<KivFs::ReadWindow> KivFs::read_window(Ino ino, std::int64_t offset, std::uint32_t size) const {
  const auto it = open_files_.find(ino.value());
  if (it == open_files_.end()) return Errno{EBADF};
  if (offset < 0) return Errno{EINVAL};
  const auto& region = it->second.region;
  const auto start = static_cast<std::uint64_t>(offset);
  // Comparing before subtracting keeps the difference from wrapping. In a region of 100 bytes,
  // offset 90 with size 20 gives 10 bytes, and offset 100 or more gives 0, which readers see as
  // the end of the file.
  const std::uint64_t count = start >= region.size() ? 0 : std::min<std::uint64_t>(size, region.size() - start);
  return ReadWindow{&region, start, count};
}

Answer<velmor::bases::io::Slice> KivFs::read(Ino ino, std::int64_t offset, std::uint32_t size) {
  return guarded<velmor::bases::io::Slice>([&]() -> Answer<velmor::bases::io::Slice> {
    const auto window = read_window(ino, offset, size);
    if (const auto* err = std::get_if<Errno>(&window)) return *err;
    const auto [region, start, count] = std::get<ReadWindow>(window);
    if (count == 0) return velmor::bases::io::Slice{};
    return region->read_slice(start, count);
  });
}

// Answers through `reply`, either before returning or later from the decoder. Immediate answers
// and errors are gathered in `now` and sent at the end; only the decoder path leaves early.
void KivFs::read_when_ready(Ino ino, std::int64_t offset, std::uint32_t size, const ReadReply& reply) {
  using Bytes = std::span<const std::uint8_t>;
  std::optional<Answer<Bytes>> now;
  // Declared outside the try because `now` may point at its bytes until the reply is made.
  velmor::bases::io::Slice slice;
  try {
    const auto window = read_window(ino, offset, size);
    if (const auto* err = std::get_if<Errno>(&window)) {
      now = *err;
    } else {
      const auto [region, start, count] = std::get<ReadWindow>(window);
      auto* decoder = dynamic_cast<velmor::bases::io::compression::SeekableDecoder*>(region->source().get());
      if (count == 0) {
        now = Bytes{};
      } else if (decoder == nullptr) {
        // Raw bytes are read from the archive's file: nothing to wait for.
        slice = region->read_slice(start, count);
        now = slice.bytes();
      } else {
        // The decoder counts from the start of its own data, not from the file's: a region
        // beginning at 1000, read at 90 for 10 bytes, asks for 1090 up to 1100.
        const velmor::bases::io::Range range{region->region().begin + start, region->region().begin + start + count};
        // Captures copies, since this call may have returned by the time the bytes are ready.
        decoder->when_ready(range, [reply, count](const std::uint8_t* bytes, const std::string*) {
          if (bytes == nullptr) {
            reply(Errno{EIO});
          } else {
            reply(Bytes(bytes, static_cast<std::size_t>(count)));
          }
        });
        return;
      }
    }
  } catch (const std::exception&) {
    now = Errno{EIO};
  }
  // Outside the try, so an exception from the reply itself is not caught and answered a second
  // time.
  reply(*now);
}

Answer<Done> KivFs::release(Ino ino) {
  const auto it = open_files_.find(ino.value());
  if (it == open_files_.end()) return Errno{ENOENT};
  // The region goes with the last opener; until then the other openers can still read.
  if (--it->second.open_count == 0) open_files_.erase(it);
  return Done{};
}

}  // namespace libkiv::kiv_fs
