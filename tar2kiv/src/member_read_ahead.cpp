#include "member_read_ahead.hpp"

#include <algorithm>
#include <span>

#include "convert/spill_file.hpp"
#include "sparse_source.hpp"
#include "velmor/bases/sync/thread.hpp"
#include "velmor/creator/input_file.hpp"

namespace tar2kiv {
namespace {

namespace tar = platform::tar;
namespace sync = velmor::bases::sync;
using velmor::bases::types::Bytes;

// A member's stored data as a stream.
class StoredData final : public velmor::bases::codec::Reader {
 public:
  explicit StoredData(tar::TarReader& reader) : reader_(reader) {}
  std::size_t read(std::span<std::uint8_t> buffer) override { return reader_.read_stored(buffer); }

 private:
  tar::TarReader& reader_;
};

// A malformed field is the member's error, met by its conversion before any of its data is read.
bool header_fields_parse(const tar::Member& member) {
  try {
    (void)member.uid(), (void)member.gid(), (void)member.mtime(), (void)member.mode();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Whether the file holds [offset, offset + length) whole.
bool fits_in_file(const velmor::bases::io::File& file, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t size = file.size();
  return offset <= size && length <= size - offset;
}

}  // namespace

MemberReadAhead::MemberReadAhead(tar::TarReader& reader, const LargeMembers& large) : large_(large), budget_(units) {
  auto [read_sender, read_receiver] = sync::channel<Item>();
  auto [sender, receiver] = sync::channel<Item>();
  receiver_ = std::move(receiver);
  hasher_ = sync::spawn("Content hasher", [read = std::move(read_receiver), sender = std::move(sender)]() mutable {
    hash(std::move(read), std::move(sender));
  });
  reader_ = sync::spawn(
      "Tar reader", [this, &reader, sender = std::move(read_sender)]() mutable { read(reader, std::move(sender)); });
}

MemberReadAhead::~MemberReadAhead() {
  receiver_.close();
  budget_.close();
  reader_.join();
  hasher_.join();
}

std::optional<MemberReadAhead::Item> MemberReadAhead::next() {
  std::optional<Item> item = receiver_.receive();
  if (item && item->failure) std::rethrow_exception(item->failure);
  return item;
}

void MemberReadAhead::done(const Item& item) { budget_.release_many(item.cost); }

// The queue to the hasher ends when this thread does.
void MemberReadAhead::read(tar::TarReader& reader, sync::ChannelSender<Item> sender) {
  try {
    while (const tar::Member* member = reader.next()) {
      const bool large = member->size >= large_.threshold;
      const std::size_t cost =
          large ? large_cost : static_cast<std::size_t>(std::min<std::uint64_t>(units, 1 + member->size / unit));
      Item item{*member, {}, {}, {}, cost, {}};
      if (!budget_.acquire_many(item.cost)) return;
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

void MemberReadAhead::hash(sync::ChannelReceiver<Item> read, sync::ChannelSender<Item> sender) {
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
std::unique_ptr<velmor::creator::InputReader> MemberReadAhead::streamed_source(tar::TarReader& reader,
                                                                               const tar::Member& member,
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
  } else if (large_.input_file && fits_in_file(*large_.input_file, reader.position(), stored)) {
    // The reader skips over these bytes at its next member.
    source = velmor::creator::InputFile::new_range(large_.input_file, reader.position(), stored);
  } else {
    // From a stream, or from a tar file that ends inside the member: the reader meets that end and says so.
    StoredData data(reader);
    source = velmor::creator::InputFile::new_range(convert::spill_to_temporary(data, large_.spill_dir), 0, stored);
  }
  if (!member.sparse) return source;
  return std::make_unique<SparseSource>(std::move(source), reader.sparse_segments(), member.size);
}

}  // namespace tar2kiv
