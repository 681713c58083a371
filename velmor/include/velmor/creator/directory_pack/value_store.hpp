// Value stores: variable-length byte strings kept out of the fixed-size records, named by an id.
// A plain store's id is the value's byte offset in the data block; an indexed store's id is its
// rank in sorted order. On disk: the data block and its CRC, then the tail and its CRC.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "velmor/bases/types.hpp"
#include "velmor/common/value_store_tail.hpp"
#include "velmor/creator/writable_tell.hpp"

namespace velmor::creator::directory_pack::value_store {

using bases::types::Bytes;
using bases::types::ByteSize;
using bases::types::ValueStoreIdx;

using common::value_store_tail::ValueStoreKind;
namespace plain_tail = common::value_store_tail::plain;
namespace indexed_tail = common::value_store_tail::indexed;

// Room reserved when no capacity is given.
inline constexpr std::size_t default_capacity = 1024;
// From this many stored values on, an indexed store looks for duplicates in parallel.
inline constexpr std::size_t parallel_search_threshold = 1024;

// The byte order of values: unsigned bytes, a proper prefix first.
bool value_less(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

class StoreHandle;

// The values of one store and their ids. Used behind a StoreHandle's lock.
class ValueStore final : public private_::WritableTell {
 public:
  static StoreHandle new_plain(std::optional<std::size_t> capacity = std::nullopt);
  static StoreHandle new_indexed(std::optional<std::size_t> capacity = std::nullopt);

  ValueStore(ValueStoreKind kind, std::optional<std::size_t> capacity);

  ValueStoreKind kind() const { return kind_; }
  // Stores a value and returns its position. An indexed store returns the position of an equal
  // stored value when there is one, and refuses a value its tail could not describe.
  std::uint64_t add(std::span<const std::uint8_t> bytes);
  void finalize(ValueStoreIdx idx);
  bool finalized() const { return finalized_; }
  // The id of the value at a position; only once finalised.
  std::uint64_t get(std::uint64_t position) const;
  ByteSize key_size() const;
  std::optional<ValueStoreIdx> get_idx() const { return idx_; }
  std::uint64_t value_count() const { return starts_.size() - 1; }
  std::uint64_t data_size() const { return data_size_; }

  void write_data(bases::write::private_::OutStream& stream) override;
  void serialize_tail(bases::write::private_::Serializer& ser) override;

 private:
  std::uint64_t size_of(std::uint64_t position) const { return starts_[position + 1] - starts_[position]; }
  std::span<const std::uint8_t> bytes_of(std::uint64_t position) const {
    return {arena_.data() + starts_[position], static_cast<std::size_t>(size_of(position))};
  }
  std::optional<std::uint64_t> find_equal(std::span<const std::uint8_t> bytes) const;
  void sort_order();

  ValueStoreKind kind_;
  // Every value's bytes, back to back: each is held once, without a buffer of its own. Value i
  // is [starts_[i], starts_[i + 1]) of the arena.
  Bytes arena_;
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint64_t> ids_;
  std::vector<std::uint64_t> order_;
  std::uint64_t data_size_ = 0;
  std::optional<ValueStoreIdx> idx_;
  bool finalized_ = false;
};

class ValueHandle;

// The shared, reader-writer-locked handle of one value store.
class StoreHandle {
 public:
  explicit StoreHandle(ValueStoreKind kind, std::optional<std::size_t> capacity);

  ValueHandle add_value(Bytes bytes);
  ValueHandle add_value(std::span<const std::uint8_t> bytes);
  // Like add_value, without a handle: the caller keeps the position and asks for its id later.
  std::uint64_t add_position(std::span<const std::uint8_t> bytes);
  void finalize(ValueStoreIdx idx);
  std::uint64_t get(std::uint64_t position) const;
  ByteSize key_size() const;
  std::optional<ValueStoreIdx> get_idx() const;
  ValueStoreKind kind() const { return shared_->store.kind(); }

  // Writes the store under its exclusive lock; returns the tail's SizedOffset.
  bases::types::SizedOffset write(bases::write::private_::OutStream& stream);

  // The store under a shared lock, for reading many ids at once (from several threads too).
  class ReadGuard {
   public:
    explicit ReadGuard(const StoreHandle& handle) : lock_(handle.shared_->mutex), store_(&handle.shared_->store) {}
    const ValueStore& operator*() const { return *store_; }
    const ValueStore* operator->() const { return store_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    const ValueStore* store_;
  };
  ReadGuard read() const { return ReadGuard(*this); }

  bool same_store(const StoreHandle& other) const { return shared_ == other.shared_; }

 private:
  struct Shared {
    Shared(ValueStoreKind kind, std::optional<std::size_t> capacity) : store(kind, capacity) {}
    mutable std::shared_mutex mutex;
    ValueStore store;
  };
  std::shared_ptr<Shared> shared_;
};

// What adding a value returns: its position until the id is first asked for, the id from then on.
class ValueHandle {
 public:
  ValueHandle(StoreHandle store, std::uint64_t position) : store_(std::move(store)), value_(position) {}
  // The first call asks the store for the id and lets go of the store.
  std::uint64_t get();

 private:
  std::optional<StoreHandle> store_;
  std::uint64_t value_;
};

}  // namespace velmor::creator::directory_pack::value_store
