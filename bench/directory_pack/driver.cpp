// Builds, finalises and writes a directory pack of a generated tree, as the archive creator would:
// 8 levels, names of 8 to 40 bytes, file, dir and link variants, parents and first children as
// words over the entries' index cells. Prints the time of each phase.
//
//   directory_pack_bench <output> [entry count]
#include <fcntl.h>

#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "test_support/archive_like_properties.hpp"
#include "test_support/velmor_names.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/directory_pack/directory_pack.hpp"

namespace {

using namespace kiv_test::archive_like;
using namespace kiv_test::velmor_names;
namespace given = velmor::common::value;
using Clock = std::chrono::steady_clock;

// A xorshift generator with a fixed seed, so each run with the same entry count builds the same
// tree. The state must not be zero, since the shifts and xors would then give zero for ever.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// 8 to 40 bytes; the child number at the end keeps names unique in their directory.
velmor::bases::types::Bytes make_name(Rng& rng, std::size_t child) {
  // below(33) yields 0 to 32, which gives the lengths 8 to 40.
  velmor::bases::types::Bytes name(8 + rng.below(33), 'a');
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i % 8 == 0) bits = rng.next();
    // One random word serves eight letters, a byte each. Multiplying by 26 and dropping eight bits
    // maps 0..255 onto 0..25: 255 * 26 = 6630, and 6630 >> 8 = 25, the letter 'z'.
    name[i] = static_cast<std::uint8_t>('a' + (((bits >> (8 * (i % 8))) & 0xFF) * 26 >> 8));
  }
  // Writes the child number in base 26 over the last three letters: child 28 ends in "abc". Three
  // letters tell 26^3 = 17,576 children of a directory apart.
  for (std::size_t i = 0, n = child; i < 3; ++i, n /= 26)
    name[name.size() - 1 - i] = static_cast<std::uint8_t>('a' + n % 26);
  return name;
}

// The cell is read when the word is evaluated, not here, so an entry can refer to an index that is
// settled later. The closure shares ownership of the cell and keeps it alive.
Value word(std::shared_ptr<SyncCell> cell, std::uint64_t plus) {
  return kiv_test::archive_like::word(
      [cell = std::move(cell), plus] { return cell->load(std::memory_order_relaxed) + plus; });
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output> [entry count]\n", argv[0]);
    return 2;
  }
  const std::size_t total = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000;
  try {
    const auto start = Clock::now();
    StoreHandle names = ValueStore::new_plain();
    auto store = std::make_unique<Store>(archive_schema(names));

    // Directories 7 levels deep with 5 subdirectories each; the files fill the rest, so the
    // deepest entries are files on level 8.
    constexpr int max_dir_depth = 7;
    constexpr std::size_t subdirs = 5;
    std::size_t dirs = 0;
    // Sums 5 + 25 + ... + 78,125 = 97,655 directories.
    for (std::size_t level = 1, n = subdirs; level <= max_dir_depth; ++level, n *= subdirs) dirs += n;
    // The extra 1 in the divisor is the root. For 1,000,000 entries this is 902,345 / 97,656 + 1 =
    // 10 files in each directory; rounding up offers more places than needed, and the loop below
    // stops at the total. With no more entries than directories, no files are planned.
    const std::size_t files_per_dir = total > dirs ? (total - dirs) / (dirs + 1) + 1 : 0;

    Rng rng;
    std::size_t added = 0;
    std::uint32_t content = 0;
    // What a directory's first_child and nb_children words read; filled when its children are made.
    struct Children {
      // Stays null for a directory that gets no children; its first_child word then reads 0.
      std::shared_ptr<SyncCell> first;
      std::uint64_t count = 0;
    };
    struct Pending {
      std::shared_ptr<SyncCell> cell;  // none for the root
      std::shared_ptr<Children> children;
      int depth;
    };
    // Taken from the front and filled at the back, the queue makes the tree level by level, so a
    // directory is made before its children.
    std::deque<Pending> queue{{nullptr, std::make_shared<Children>(), 0}};
    std::size_t root_children = 0;
    while (!queue.empty() && added < total) {
      const Pending dir = queue.front();
      queue.pop_front();
      const std::size_t nsub = dir.depth < max_dir_depth ? subdirs : 0;
      // The last directory handled may get fewer children than planned, so that the total is met
      // exactly.
      const std::size_t count = std::min(total - added, nsub + files_per_dir);
      std::vector<std::shared_ptr<SyncCell>> cells(count);
      std::vector<velmor::bases::types::Bytes> child_names(count);
      std::size_t first = 0;
      // A first pass makes all names and cells, because the smallest name must be known before the
      // links built in the second pass can use it.
      for (std::size_t c = 0; c < count; ++c) {
        child_names[c] = make_name(rng, c);
        cells[c] = std::make_shared<SyncCell>(0);
        if (child_names[c] < child_names[first]) first = c;
      }
      // The child with the smallest name is the first one once sorted.
      if (count > 0) dir.children->first = cells[first];
      // A copy, since the loop below moves the names out of child_names.
      const auto first_name = count > 0 ? child_names[first] : velmor::bases::types::Bytes{};
      dir.children->count = count;
      Values v;
      v.reserve(8);
      for (std::size_t c = 0; c < count; ++c) {
        v.clear();
        v.emplace_back(P::Name, given::Array{std::move(child_names[c])});
        // The parent is given as its index plus one, which leaves 0 free to mean the root.
        v.emplace_back(P::Parent, dir.cell ? word(dir.cell, 1) : u(0));
        v.emplace_back(P::Owner, u(1000 + rng.below(3)));
        v.emplace_back(P::Group, u(1000 + rng.below(3)));
        v.emplace_back(P::Rights, u(c < nsub ? 0755 : 0644));
        v.emplace_back(P::Mtime, u(1'600'000'000 + rng.below(100'000'000)));
        T type = T::File;
        if (c < nsub) {
          type = T::Dir;
          // Shared between the two words and the queue item: the words see what is filled in when
          // the directory's turn comes, or null and 0 if the total is reached first.
          auto children = std::make_shared<Children>();
          v.emplace_back(P::FirstChild, kiv_test::archive_like::word(
                                            [children] { return children->first ? children->first->load() : 0; }));
          v.emplace_back(P::NbChildren, kiv_test::archive_like::word([children] { return children->count; }));
          queue.push_back({cells[c], std::move(children), dir.depth + 1});
        } else if (c % 10 == 9) {
          type = T::Link;
          // Builds "../", a random name, "/" and the smallest sibling's name. Only the shape
          // matters, as nothing checks that the target exists.
          auto target = make_name(rng, c);
          target.insert(target.begin(), {'.', '.', '/'});
          target.push_back('/');
          target.insert(target.end(), first_name.begin(), first_name.end());
          v.emplace_back(P::Target, given::Array{std::move(target)});
        } else {
          v.emplace_back(P::Content, given::Content{ContentAddress{PackId(1), ContentIdx(content++)}});
          v.emplace_back(P::Size, u(rng.below(1 << 20)));
        }
        // The entry gets the same cell that its children's parent words and its directory's
        // first_child word read.
        store->add_entry(Entry::new_from_schema_idx(store->schema(), cells[c], type, v));
      }
      if (!dir.cell) root_children = count;
      added += count;
    }
    // Directories left over when the total was reached are freed here, so that their release
    // counts as build time.
    queue.clear();
    const double built = seconds(start);

    const auto finalize_start = Clock::now();
    auto creator = archive_pack_creator(names, std::move(store), added, root_children);
    auto finalized = std::move(creator).finalize();
    const double finalized_in = seconds(finalize_start);

    const auto write_start = Clock::now();
    const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_TRUNC, 0600);
    // errno is read at once, before another call can change it.
    if (fd < 0) throw velmor::Error::io_errno_at(errno, argv[1]);
    velmor::bases::write::private_::FileOutStream out(velmor::bases::io::File(fd, argv[1]));
    const auto data = std::move(finalized).write(out);
    const double written_in = seconds(write_start);

    std::printf("entries: %zu (root children %zu), pack size: %llu bytes\n", added, root_children,
                static_cast<unsigned long long>(data.pack_size));
    std::printf("build: %.3f s, finalize: %.3f s, write: %.3f s, total: %.3f s\n", built, finalized_in, written_in,
                seconds(start));
    return 0;
  } catch (const velmor::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
}
