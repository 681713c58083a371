/*
 * Collects byte values, then sorts them and gives each one its final id, and writes the data block
 * with its CRC and a tail describing it. The order of calls is add, one finalize, then get and the
 * writing: add returns a provisional position, and finalize builds the table that turns positions
 * into ids. An indexed store drops duplicates on add and uses the sorted rank as id; a plain store
 * merges them in finalize and uses the byte offset. StoreHandle guards the shared store with a
 * mutex, and ValueHandle carries a position until it can be exchanged for an id.
 */
#include "velmor/creator/directory_pack/value_store.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator::directory_pack::value_store {

using bases::types::needed_bytes;

// Orders bytes lexicographically, with a proper prefix first: "ab" comes before "abc". Empty spans
// skip memcmp, as their data pointer may be null.
bool value_less(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    // memcmp compares as unsigned char, whatever the signedness of char.
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0;
  }
  return a.size() < b.size();
}

namespace {
bool value_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
constexpr std::uint64_t not_found = ~std::uint64_t{0};
constexpr std::size_t search_grain = 8192;
}  // namespace

StoreHandle ValueStore::new_plain(std::optional<std::size_t> capacity) {
  return StoreHandle(ValueStoreKind::Plain, capacity);
}
StoreHandle ValueStore::new_indexed(std::optional<std::size_t> capacity) {
  return StoreHandle(ValueStoreKind::Indexed, capacity);
}

ValueStore::ValueStore(ValueStoreKind kind, std::optional<std::size_t> capacity) : kind_(kind) {
  const std::size_t room = capacity.value_or(default_capacity);
  // One slot more than the values: starts_ opens with 0 and gains the arena's end after each add,
  // so value i lies between starts_[i] and starts_[i + 1].
  starts_.reserve(room + 1);
  starts_.push_back(0);
  order_.reserve(room);
}

// Scans every stored value, since nothing is sorted before finalize. Only the indexed add calls
// this, and it keeps the values distinct, so at most one position can match and it does not matter
// which task finds it.
std::optional<std::uint64_t> ValueStore::find_equal(std::span<const std::uint8_t> bytes) const {
  const std::size_t n = value_count();
  if (n < parallel_search_threshold) {
    for (std::size_t i = 0; i < n; ++i) {
      if (value_equal(bytes_of(i), bytes)) return i;
    }
    return std::nullopt;
  }
  std::atomic<std::uint64_t> found{not_found};
  // A grain keeps tasks large enough to be worth their scheduling.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, search_grain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      // Only an early exit: a stale read costs some extra comparisons, not a wrong answer. The
      // result is loaded after parallel_for has joined its tasks.
      if (found.load(std::memory_order_relaxed) != not_found) return;
      if (value_equal(bytes_of(i), bytes)) {
        found.store(i, std::memory_order_relaxed);
        return;
      }
    }
  });
  const std::uint64_t f = found.load();
  if (f == not_found) return std::nullopt;
  return f;
}

std::uint64_t ValueStore::add(std::span<const std::uint8_t> bytes) {
  if (finalized_) bases::internal_failure("A value was added to a finalized value store.");
  if (kind_ == ValueStoreKind::Indexed) {
    if (auto equal = find_equal(bytes)) return *equal;
    const std::uint64_t count = value_count() + 1;
    const std::uint64_t size = data_size_ + bytes.size();
    // Checked with the new value already counted in, but before any member changes, so a throw
    // leaves the store as it was.
    if (indexed_tail::size_for(count, bases::types::byte_count(needed_bytes(size))) >
        bases::types::SizedOffset::max_size) {
      throw Error::other("An indexed value store cannot hold " + std::to_string(count) + " values of " +
                         std::to_string(size) + " bytes: its tail would exceed 65535 bytes");
    }
    data_size_ = size;
  }
  // The position is the insertion index, which stays fixed while order_ is later rearranged. A
  // plain store gives equal values separate positions here.
  const std::uint64_t position = value_count();
  arena_.insert(arena_.end(), bytes.begin(), bytes.end());
  starts_.push_back(arena_.size());
  order_.push_back(position);
  return position;
}

namespace {
// A value's first 8 bytes as a big-endian number, zero-padded: comparing these first decides
// most comparisons without reaching into the arena.
struct Prefixed {
  std::uint64_t prefix;
  std::uint64_t position;
};
// "ab" becomes 0x6162000000000000. Zero padding agrees with value_less: where a short value has
// run out, a nonzero byte in the other makes that longer one greater, and zeros leave a tie for
// the full comparison.
std::uint64_t prefix_of(std::span<const std::uint8_t> bytes) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < bytes.size() ? bytes[i] : 0);
  return p;
}
}  // namespace

// Sorts copies of the positions paired with their prefixes, then writes the positions back. Each
// parallel step fills its own slot of keyed, so no locking is needed.
void ValueStore::sort_order() {
  std::vector<Prefixed> keyed(order_.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keyed.size()), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) keyed[i] = Prefixed{prefix_of(bytes_of(order_[i])), order_[i]};
  });
  // Equal prefixes: the values agree on their first 8 bytes (padding included), so the whole
  // comparison gives the order, a proper prefix first.
  tbb::parallel_sort(keyed.begin(), keyed.end(), [this](const Prefixed& a, const Prefixed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return value_less(bytes_of(a.position), bytes_of(b.position));
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) order_[i] = keyed[i].position;
}

// Must run exactly once, after the last add. It needs order_ sorted first, because both kinds of
// id follow from the sorted order.
void ValueStore::finalize(ValueStoreIdx idx) {
  if (finalized_) bases::internal_failure("A value store was finalized twice.");
  idx_ = idx;
  arena_.shrink_to_fit();
  ids_.assign(value_count(), 0);
  sort_order();
  if (kind_ == ValueStoreKind::Indexed) {
    // Indexed values are all distinct, so an unstable sort gives the stable order.
    for (std::size_t i = 0; i < order_.size(); ++i) ids_[order_[i]] = i;
  } else {
    // Equal values are neighbours after sorting, so comparing with the last distinct one finds
    // every duplicate. Adding "b", "a", "a" at positions 0, 1, 2 gives both "a" values id 0 and
    // "b" id 1, with a data size of 2.
    std::uint64_t offset = 0;
    std::uint64_t last = not_found;
    for (auto& position : order_) {
      if (last != not_found && value_equal(bytes_of(position), bytes_of(last))) {
        ids_[position] = ids_[last];
        // Repeating the kept position in order_ is how write_data recognises a duplicate and skips
        // it.
        position = last;
        continue;
      }
      ids_[position] = offset;
      offset += size_of(position);
      last = position;
    }
    data_size_ = offset;
  }
  finalized_ = true;
}

std::uint64_t ValueStore::get(std::uint64_t position) const {
  if (!finalized_) bases::internal_failure("We can get only on finalized store.");
  return ids_[position];
}

// Width needed for an id: indexed ids are ranks below the value count, plain ids are offsets no
// greater than the data size. A plain store's data size is set in finalize, so ask after that.
ByteSize ValueStore::key_size() const {
  return needed_bytes(kind_ == ValueStoreKind::Indexed ? value_count() : data_size_);
}

// Assembles the whole block in memory, with room for the CRC, and writes it in one call. The plain
// branch can copy in parallel because each distinct value has its own offset range.
void ValueStore::write_data(bases::write::private_::OutStream& stream) {
  Bytes block(static_cast<std::size_t>(data_size_) + bases::crc::crc_size);
  if (kind_ == ValueStoreKind::Plain) {
    // A plain id is the value's offset in the block; a merged duplicate stands at its remembered
    // value's position and is written once.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order_.size()), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const std::uint64_t position = order_[i];
        if (i > 0 && order_[i - 1] == position) continue;
        const auto bytes = bytes_of(position);
        if (!bytes.empty()) std::memcpy(block.data() + ids_[position], bytes.data(), bytes.size());
      }
    });
  } else {
    // Indexed ids are ranks rather than offsets, so the place of each value comes from a running
    // sum, which keeps this loop sequential.
    std::size_t at = 0;
    for (const std::uint64_t position : order_) {
      const auto bytes = bytes_of(position);
      if (!bytes.empty()) std::memcpy(block.data() + at, bytes.data(), bytes.size());
      at += bytes.size();
    }
  }
  const std::size_t size = static_cast<std::size_t>(data_size_);
  const std::uint32_t crc = bases::crc::crc32(std::span<const std::uint8_t>(block.data(), size));
  // The CRC covers the data alone and follows it with the most significant byte first.
  for (std::size_t i = 0; i < bases::crc::crc_size; ++i)
    block[size + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  stream.write_all(block);
}

void ValueStore::serialize_tail(bases::write::private_::Serializer& ser) {
  if (kind_ == ValueStoreKind::Plain) {
    bases::record::write(ser, plain_tail::Tail{data_size_});
    return;
  }
  const ByteSize w = needed_bytes(data_size_);
  std::size_t n = bases::record::write(ser, indexed_tail::Head{order_.size(), w});
  n += ser.write_usized(data_size_, w);
  std::uint64_t end = 0;
  // Writes the end offset of each value but the last, whose end is the data size written just
  // above. Sizes 2, 3 and 4 give data size 9 and then ends 2 and 5.
  for (std::size_t i = 0; i + 1 < order_.size(); ++i) {
    end += size_of(order_[i]);
    n += ser.write_usized(end, w);
  }
  assert(n == indexed_tail::size_for(order_.size(), bases::types::byte_count(w)));
  static_cast<void>(n);
}

StoreHandle::StoreHandle(ValueStoreKind kind, std::optional<std::size_t> capacity)
    : shared_(std::make_shared<Shared>(kind, capacity)) {}

ValueHandle StoreHandle::add_value(Bytes bytes) { return add_value(std::span<const std::uint8_t>(bytes)); }

ValueHandle StoreHandle::add_value(std::span<const std::uint8_t> bytes) {
  return ValueHandle(*this, add_position(bytes));
}

// The exclusive lock spans the duplicate search and the append, so two threads adding the same
// bytes to an indexed store get one position.
std::uint64_t StoreHandle::add_position(std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(shared_->mutex);
  return shared_->store.add(bytes);
}

void StoreHandle::finalize(ValueStoreIdx idx) {
  std::unique_lock lock(shared_->mutex);
  shared_->store.finalize(idx);
}

std::uint64_t StoreHandle::get(std::uint64_t position) const {
  std::shared_lock lock(shared_->mutex);
  return shared_->store.get(position);
}

ByteSize StoreHandle::key_size() const {
  std::shared_lock lock(shared_->mutex);
  return shared_->store.key_size();
}

std::optional<ValueStoreIdx> StoreHandle::get_idx() const {
  std::shared_lock lock(shared_->mutex);
  return shared_->store.get_idx();
}

bases::types::SizedOffset StoreHandle::write(bases::write::private_::OutStream& stream) {
  std::unique_lock lock(shared_->mutex);
  return shared_->store.write(stream);
}

// value_ is a position while store_ is set and the final id afterwards. The first call needs a
// finalized store; it then releases this handle's share of the store, and later calls return the
// kept id without locking.
std::uint64_t ValueHandle::get() {
  if (store_) {
    value_ = store_->get(value_);
    store_.reset();
  }
  return value_;
}

}  // namespace velmor::creator::directory_pack::value_store
