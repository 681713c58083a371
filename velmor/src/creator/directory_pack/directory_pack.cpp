/*
 * Collects value stores, entry stores and indexes, then writes them as one directory pack.
 * finalize() numbers the value stores and turns the entry stores into writable ones; write() puts
 * out the bodies, then three tables of their offsets, and closes the pack with its header. Stores
 * are known by their position in the order they were added, so that order is kept through all
 * steps.
 */
#include "velmor/creator/directory_pack/directory_pack.hpp"

#include <thread>

#include "pack_view.hpp"
#include "velmor/bases/sync/thread.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/creator/pack_frame.hpp"

namespace velmor::creator::directory_pack {

using bases::io::Whence;
using bases::types::SizedOffset;
using bases::write::private_::BufferedOutStream;
using bases::write::private_::OutStream;
using bases::write::private_::Serializer;

// The store's index and the header's count are both narrowed to uint8_t, which the limit makes
// possible: 255 stores have the indexes 0 to 254, and the count 255 still fits.
void DirectoryPackCreator::add_value_store(value_store::StoreHandle store) {
  if (value_stores_.size() >= max_value_stores) {
    throw Error::other_static("A directory pack cannot hold more than 255 value stores");
  }
  value_stores_.push_back(std::move(store));
}

// The returned index is the store's position, which is also its place in the entry store table.
bases::types::EntryStoreIdx DirectoryPackCreator::add_entry_store(std::unique_ptr<entry_store::EntryStoreTrait> store) {
  entry_stores_.push_back(std::move(store));
  return bases::types::EntryStoreIdx(static_cast<std::uint32_t>(entry_stores_.size() - 1));
}

void DirectoryPackCreator::create_index(std::string_view name, std::uint32_t free_data, std::uint8_t index_key,
                                        bases::types::EntryStoreIdx store, bases::types::EntryCount count,
                                        bases::types::Word<bases::types::EntryIdx> offset) {
  // Checked before the index is created, so a name that is too long adds nothing.
  if (name.size() > index_tail::max_name) {
    throw Error::other("An index name of " + std::to_string(name.size()) + " bytes is longer than 255 bytes");
  }
  indexes_.push_back(std::make_unique<Index>(std::string(name), free_data, index_key, store, count, std::move(offset)));
}

// Value stores are finalised before the entry stores, each with its position as index. The
// creator's stores and indexes move into the result, so the creator is used up.
FinalizedDirectoryPackCreator DirectoryPackCreator::finalize() && {
  for (std::size_t i = 0; i < value_stores_.size(); ++i) {
    value_stores_[i].finalize(bases::types::ValueStoreIdx(static_cast<std::uint8_t>(i)));
  }
  FinalizedDirectoryPackCreator out;
  for (auto& store : entry_stores_) out.entry_stores_.push_back(store->finalize());
  entry_stores_.clear();
  out.value_stores_ = std::move(value_stores_);
  out.indexes_ = std::move(indexes_);
  out.pack_id_ = pack_id_;
  out.vendor_id_ = vendor_id_;
  out.free_data_ = free_data_;
  return out;
}

namespace {

// Frees written entry stores on a thread of its own while the rest of the pack is written;
// millions of entries take a while to free. Joined before the pack is handed back, or on an error.
class Releaser {
 public:
  // The thread owns the stores, and clear() frees them there. The destructor waits for it, because
  // destroying a std::thread that is still joinable ends the program.
  explicit Releaser(std::vector<std::unique_ptr<private_::WritableTell>> stores)
      : thread_(bases::sync::spawn("Store release", [stores = std::move(stores)]() mutable { stores.clear(); })) {}
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;
  ~Releaser() { thread_.join(); }

 private:
  std::thread thread_;
};

// Only the position matters to the callers, so the size is left at 0. An empty list still gets a
// position.
SizedOffset write_table(OutStream& out, const std::vector<SizedOffset>& offsets) {
  const bases::types::Offset position = out.tell();
  out.ser_callable([&](Serializer& ser) {
    for (const auto& o : offsets) bases::write::private_::serialize_sized_offset(ser, o);
  });
  return SizedOffset{0, position};
}
}  // namespace

// Writes through a view that begins at the recipient's current position, so the pack may follow
// other data. The headers are skipped first and filled in by close_pack, once the positions of the
// tables are known.
PackData FinalizedDirectoryPackCreator::write(OutStream& recipient) && {
  const bases::types::Offset start = recipient.tell();
  auto view = std::make_unique<private_::PackView>(recipient, start);
  view->seek(Whence::Start, common::PackHeader::headers_size);
  BufferedOutStream body(std::move(view));

  std::vector<SizedOffset> index_offsets;
  for (auto& index : indexes_) index_offsets.push_back(index->write(body));
  std::vector<SizedOffset> entry_store_offsets;
  for (auto& store : entry_stores_) entry_store_offsets.push_back(store->write(body));
  // Counted now, because the next line moves the stores away and the header needs the number
  // later.
  const std::size_t entry_store_count = entry_stores_.size();
  // The entry stores are already written here, and only their offsets are used from now on.
  const Releaser releaser(std::move(entry_stores_));
  std::vector<SizedOffset> value_store_offsets;
  for (auto& store : value_stores_) value_store_offsets.push_back(store.write(body));

  // The tables lie as indexes, value stores, entry stores; the header's positions locate them.
  common::DirectoryPackHeader header;
  header.index_ptr_pos = write_table(body, index_offsets).offset;
  header.value_store_ptr_pos = write_table(body, value_store_offsets).offset;
  header.entry_store_ptr_pos = write_table(body, entry_store_offsets).offset;
  header.index_count = static_cast<std::uint32_t>(indexes_.size());
  header.entry_store_count = static_cast<std::uint32_t>(entry_store_count);
  header.value_store_count = static_cast<std::uint8_t>(value_stores_.size());
  header.free_data = free_data_;

  auto out = std::move(body).into_inner();
  // The check data begins at the end of what was written, behind the tables.
  const bases::types::Offset check_pos = out->seek(Whence::End, 0);
  const private_::PackClosing closing{
      .kind = common::PackKind::Directory, .check_pos = check_pos, .vendor_id = vendor_id_};
  const private_::ClosedPack closed = private_::close_pack(*out, closing, header);
  out->seek(Whence::Start, 0);

  return closed.pack_data(pack_id_);
}

}  // namespace velmor::creator::directory_pack
