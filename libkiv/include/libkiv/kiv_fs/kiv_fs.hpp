// An opened archive served as a read-only directory tree. The operations answer what the kernel
// asks; the FUSE session (mount) calls them one at a time on its own thread, so nothing here locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "libkiv/common/comparator.hpp"
#include "libkiv/kiv/kiv.hpp"
#include "libkiv/kiv_fs/attr.hpp"
#include "libkiv/kiv_fs/entry_reader.hpp"
#include "libkiv/kiv_fs/ino.hpp"
#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/lru_cache.hpp"

namespace libkiv::kiv_fs {

// The key of the name cache: a parent inode and a name in it.
struct NameKey {
  std::uint64_t parent = 0;
  std::string name;
  bool operator==(const NameKey&) const = default;
};

}  // namespace libkiv::kiv_fs

template <>
struct std::hash<libkiv::kiv_fs::NameKey> {
  std::size_t operator()(const libkiv::kiv_fs::NameKey& key) const noexcept {
    return std::hash<std::string_view>()(key.name) ^ (std::hash<std::uint64_t>()(key.parent) * 0x9E3779B97F4A7C15ULL);
  }
};

namespace libkiv::kiv_fs {

// A refusal, as the errno the kernel gets.
struct Errno {
  int value = 0;
  bool operator==(const Errno&) const = default;
};

template <class T>
using Answer = std::variant<T, Errno>;

struct Done {
  bool operator==(const Done&) const = default;
};

// One record of a directory listing. `offset` is what the kernel hands back to go on after it.
struct DirRecord {
  Ino ino;
  std::int64_t offset;
  EntryType kind;
  std::string_view name;
};

class KivFs {
 public:
  static constexpr std::size_t name_cache_size = 4096;
  static constexpr std::size_t attr_cache_size = 100;
  static constexpr std::chrono::seconds ttl{1000};

  // How often the archive itself was read, for the caches' tests.
  struct Stats {
    std::uint64_t name_searches = 0;
    std::uint64_t attr_builds = 0;
  };

  static KivFs create(kiv::Kiv kiv);
  static KivFs create_from_root(kiv::Kiv kiv, Range root);

  Answer<Attr> lookup(Ino parent, std::span<const std::uint8_t> name);
  Answer<Attr> getattr(Ino ino);
  Answer<std::vector<std::uint8_t>> readlink(Ino ino);
  Answer<Done> opendir(Ino ino);
  // Calls `add` for every record from `offset` on until it answers false (the reply is full);
  // the record it refused is not sent.
  Answer<Done> readdir(Ino dir, std::int64_t offset, const std::function<bool(const DirRecord&)>& add);
  // Opens of one inode share one byte region; its cluster starts decoding now, in the background.
  Answer<Done> open(Ino ino);
  // At most `size` bytes from `offset`, never past the content's end; may wait for the decoding.
  Answer<velmor::bases::io::Slice> read(Ino ino, std::int64_t offset, std::uint32_t size);
  // The same bytes, never waiting for the decoding: `reply` runs at once when they are there (or
  // for a refusal), otherwise later, on a decode thread, once they are decoded. It must not throw
  // and must not touch the filesystem, which is not locked.
  using ReadReply = std::function<void(const Answer<std::span<const std::uint8_t>>&)>;
  void read_when_ready(Ino ino, std::int64_t offset, std::uint32_t size, const ReadReply& reply);
  Answer<Done> release(Ino ino);

  // Mounts read-only on `mount_dir` and serves on this thread until unmounted (or SIGINT,
  // SIGTERM, SIGHUP). `mounted` runs once the kernel has the mount, before the first request is
  // served. A failure of the FUSE library is kind Io.
  static void mount(KivFs fs, const std::string& fsname, const std::filesystem::path& mount_dir,
                    const std::function<void()>& mounted = {});

  const Stats& stats() const { return stats_; }
  std::size_t open_file_count() const { return open_files_.size(); }

 private:
  struct OpenFile {
    velmor::bases::io::ByteRegion region;
    std::uint64_t open_count = 0;
  };

  KivFs(kiv::Kiv kiv, Range root, velmor::reader::directory_pack::Index entries,
        const common::properties::AllProperties& properties);

  // The entry of an inode other than the root; one past the entries is kind Other "Invalid id".
  EntryIdx entry_of(Ino ino) const;
  // The root's range, or the directory's children; nothing when `dir` is no directory.
  std::optional<Range> children_of(Ino dir) const;
  Attr attr_of(EntryIdx idx);

  // What a read asks of an open file: the bytes from `start`, `count` of them (0 at or past the end).
  struct ReadWindow {
    const velmor::bases::io::ByteRegion* region;
    std::uint64_t start;
    std::uint64_t count;
  };
  Answer<ReadWindow> read_window(Ino ino, std::int64_t offset, std::uint32_t size) const;

  kiv::Kiv kiv_;
  EntryIdx entries_offset_;
  velmor::bases::types::EntryCount entries_count_;
  Range root_;
  EntryReader entries_;
  common::Comparator comparator_;
  velmor::bases::LruCache<NameKey, std::optional<EntryIdx>> names_{name_cache_size};
  velmor::bases::LruCache<std::uint32_t, Attr> attrs_{attr_cache_size};
  std::unordered_map<std::uint64_t, OpenFile> open_files_;
  Stats stats_;
};

}  // namespace libkiv::kiv_fs
