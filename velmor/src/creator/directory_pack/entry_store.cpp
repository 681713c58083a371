/*
 * Gives entries their final positions and writes them as fixed-size records followed by a CRC.
 * finalize_entries numbers the entries, resolves array ids, sorts when there are keys and at least
 * two entries, and then shows the values to the schema's properties. The vector of pointers is
 * never reordered: the position lives in each entry's index cell, which sort keys may depend on
 * and which write_records uses to place the record. finalize_entries therefore has to run before
 * the layout is built from what the properties saw, and before any record is written.
 */
#include "velmor/creator/directory_pack/entry_store.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <tuple>
#include <oneapi/tbb/parallel_reduce.h>

#include "velmor/bases/crc32.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/log.hpp"
#include "velmor/bases/record/write.hpp"

namespace velmor::creator::directory_pack::entry_store {

using schema::property::Kind;
using schema::property::PropertyCore;
using Range = tbb::blocked_range<std::size_t>;

namespace {

[[noreturn]] void cannot_sort() { throw Error::other_static("Cannot sort entry store"); }

// Every array value learns its final id, so that comparing and writing only read.
void resolve_ids(const std::vector<CoreEntry*>& entries, const schema::SchemaCore& schema) {
  std::vector<value_store::StoreHandle> stores;
  for (const auto& part : schema.parts) {
    for (const PropertyCore* p : part.props) {
      if (!p->store) continue;
      const bool known =
          std::any_of(stores.begin(), stores.end(), [&](const auto& s) { return s.same_store(*p->store); });
      // Several properties may share one store. Listing it once means that one read guard is taken
      // for it below.
      if (!known) stores.push_back(*p->store);
    }
  }
  // The guards have to outlive the parallel loop, because slot_store keeps plain pointers to the
  // stores they give access to.
  std::vector<value_store::StoreHandle::ReadGuard> guards;
  for (const auto& s : stores) guards.push_back(s.read());
  // Per part and slot: the guard of the slot's store, or none.
  std::vector<std::vector<const value_store::ValueStore*>> slot_store(schema.parts.size());
  for (std::size_t p = 0; p < schema.parts.size(); ++p) {
    for (const PropertyCore* prop : schema.parts[p].props) {
      const value_store::ValueStore* found = nullptr;
      for (std::size_t s = 0; s < stores.size() && prop->store; ++s) {
        if (stores[s].same_store(*prop->store)) found = &*guards[s];
      }
      slot_store[p].push_back(found);
    }
  }
  tbb::parallel_for(Range(0, entries.size()), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      CoreEntry& e = *entries[i];
      const auto& slots = slot_store[e.part];
      for (std::size_t s = 0; s < slots.size(); ++s) {
        if (!slots[s]) continue;
        // A value without a stored id yields null and is passed over, and an id that is already
        // resolved is left as it is. The tasks write without a lock, which relies on no entry
        // being listed twice.
        value::StoredId* id = value::stored_id(e.values[s]);
        if (id && !id->resolved()) id->resolve(slots[s]->get(id->position()));
      }
    }
  });
}

// How the values of one sort key compare, over every part that has entries.
enum class KeyClass : std::uint8_t { Unsigned, Signed, Array, Indirect, None };

// Kinds without an order, such as content addresses, become None, which finalize_entries turns
// into an error.
KeyClass class_of(Kind kind) {
  switch (kind) {
    case Kind::UnsignedInt:
      return KeyClass::Unsigned;
    case Kind::SignedInt:
      return KeyClass::Signed;
    case Kind::Array:
      return KeyClass::Array;
    case Kind::IndirectArray:
      return KeyClass::Indirect;
    default:
      return KeyClass::None;
  }
}

// One sort key: how its values compare and in which slot each part keeps them. The ranks stay
// empty unless cls is Array.
struct SortKey {
  KeyClass cls;
  std::vector<int> slot;             // per part
  std::vector<std::uint64_t> ranks;  // per entry, for array keys: the rank in array order
};

// Array values never change during the sorts, so each is replaced by its rank among them once.
// Up to 8 inline bytes compare as one big-endian number, zero-padded, then by their length.
struct ArrayKey {
  std::uint64_t inline_be;
  std::uint64_t id;
  std::uint32_t size;
  std::uint8_t inline_len;
  std::uint32_t entry;
  // The entry number is left out on purpose: equal arrays must compare equal here, so that they
  // share a rank and a later sort key can still separate them.
  auto tie() const { return std::tuple(inline_be, inline_len, id, size); }
};

// Returns one rank per entry, indexed by its place in entries rather than by sorted place. Ranks
// start at 0 and equal arrays share one, so the values b, a, b give 1, 0, 1. The store ids take
// part in the comparison, so resolve_ids must have run before.
std::vector<std::uint64_t> array_ranks(const std::vector<CoreEntry*>& entries, const std::vector<int>& slot) {
  const auto value_of = [&](std::uint32_t e) -> const value::Value& {
    return entries[e]->values[slot[entries[e]->part]];
  };
  std::vector<std::uint64_t> ranks(entries.size());
  bool short_inline = true;
  // A single value with more than 8 inline bytes sends the whole key through the general
  // comparison, since ranks are comparable just within one ordering.
  for (const CoreEntry* e : entries) {
    if (value::as_array(e->values[slot[e->part]])->inline_bytes.size() > 8) short_inline = false;
  }
  if (!short_inline) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
      return value::partial_cmp(value_of(a), value_of(b)) == std::partial_ordering::less;
    };
    std::vector<std::uint32_t> idx(entries.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i);
    tbb::parallel_sort(idx.begin(), idx.end(), less);
    std::uint64_t rank = 0;
    for (std::size_t i = 0; i < idx.size(); ++i) {
      // Neighbours in sorted order are either equal or rising, so a rank begins exactly where less
      // holds between them.
      if (i > 0 && less(idx[i - 1], idx[i])) ++rank;
      ranks[idx[i]] = rank;
    }
    return ranks;
  }
  std::vector<ArrayKey> keys(entries.size());
  tbb::parallel_for(Range(0, entries.size()), [&](const Range& r) {
    for (std::size_t e = r.begin(); e != r.end(); ++e) {
      const auto a = *value::as_array(value_of(static_cast<std::uint32_t>(e)));
      std::uint64_t be = 0;
      // The first byte ends up highest, which makes number order equal to byte order: the inline
      // bytes 61 62 become 0x6162000000000000.
      for (std::size_t i = 0; i < 8; ++i) be = (be << 8) | (i < a.inline_bytes.size() ? a.inline_bytes[i] : 0);
      keys[e] = ArrayKey{be, a.id->id(), a.size, static_cast<std::uint8_t>(a.inline_bytes.size()),
                         static_cast<std::uint32_t>(e)};
    }
  });
  tbb::parallel_sort(keys.begin(), keys.end(), [](const ArrayKey& a, const ArrayKey& b) { return a.tie() < b.tie(); });
  std::uint64_t rank = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i - 1].tie() < keys[i].tie()) ++rank;
    ranks[keys[i].entry] = rank;
  }
  return ranks;
}

// Reduces a value to one 64-bit number whose unsigned order is the order of the key. The number
// argument is the entry's place in entries, which is how the ranks are indexed, and not its
// current position.
std::uint64_t key_value(const SortKey& key, const CoreEntry& e, std::uint32_t number) {
  const value::Value& v = e.values[key.slot[e.part]];
  switch (key.cls) {
    case KeyClass::Unsigned:
      return *value::as_unsigned(v);
    case KeyClass::Signed:
      // Flipping the sign bit orders signed numbers as unsigned ones.
      return static_cast<std::uint64_t>(*value::as_signed(v)) ^ (std::uint64_t{1} << 63);
    case KeyClass::Array:
      return key.ranks[number];
    case KeyClass::Indirect:
      // Indirect arrays are ordered by their store id; their bytes are not looked at.
      return std::get<value::IndirectArray>(v).id.id();
    case KeyClass::None:
      break;
  }
  return 0;
}

enum class Check { Sorted, Unsorted, Tied };

// Sorting by keys that words compute, again after every renumbering, until nothing moves.
template <std::size_t K>
struct Sorter {
  // The keys are copied next to the entry number, so the sort moves and compares small records
  // without following entry pointers.
  struct Rec {
    std::array<std::uint64_t, K> k;
    std::uint32_t entry;
  };

  const std::vector<CoreEntry*>& entries;
  const std::vector<SortKey>& keys;

  // Reads every entry's keys, walking the entries in memory order, into the record at its
  // current position (its index cell).
  void eval(std::vector<Rec>& recs) const {
    tbb::parallel_for(Range(0, entries.size()), [&](const Range& r) {
      for (std::size_t e = r.begin(); e != r.end(); ++e) {
        const CoreEntry& entry = *entries[e];
        // The index cells hold each number from 0 to size - 1 once, so no two tasks write the same
        // record. That is why finalize_entries numbers the entries before any sorting.
        Rec& rec = recs[SyncType<EntryIdx>::to_self(*entry.idx).value];
        for (std::size_t k = 0; k < K; ++k) {
          rec.k[k] = k < keys.size() ? key_value(keys[k], entry, static_cast<std::uint32_t>(e)) : 0;
        }
        rec.entry = static_cast<std::uint32_t>(e);
      }
    });
  }

  // Compares neighbours, which is enough to prove a strict order over the whole vector. A tie
  // outweighs a wrong order in the result. The flags are read after parallel_for has finished, so
  // relaxed stores suffice, and the range is empty for zero or one record.
  static Check check(const std::vector<Rec>& recs) {
    std::atomic<bool> unsorted{false};
    std::atomic<bool> tied{false};
    tbb::parallel_for(Range(1, std::max<std::size_t>(recs.size(), 1)), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const auto c = recs[i - 1].k <=> recs[i].k;
        if (c == 0) tied.store(true, std::memory_order_relaxed);
        if (c > 0) unsorted.store(true, std::memory_order_relaxed);
      }
    });
    if (tied) return Check::Tied;
    return unsorted ? Check::Unsorted : Check::Sorted;
  }

  // Each round sorts, writes the new positions into the index cells and reads the keys again,
  // because a key computed from a position may have changed through the renumbering. The order is
  // accepted once the fresh keys are strictly rising.
  void run() const {
    std::vector<Rec> recs(entries.size());
    eval(recs);
    // A tree of d levels settles after d + 1 sorts, and has at most as many levels as entries.
    for (std::size_t sorts = 0;; ++sorts) {
      // Keys that keep changing with the positions would otherwise loop forever. With 3 entries up
      // to four sorts are allowed, and then the error is thrown.
      if (sorts > entries.size()) cannot_sort();
      tbb::parallel_sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) { return a.k < b.k; });
      tbb::parallel_for(Range(0, recs.size()), [&](const Range& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          SyncType<EntryIdx>::set(*entries[recs[i].entry]->idx, EntryIdx(static_cast<std::uint32_t>(i)));
        }
      });
      eval(recs);
      switch (check(recs)) {
        case Check::Sorted:
          return;
        case Check::Tied:
          // Entries equal on every key never pass the check, however often they are sorted.
          cannot_sort();
        case Check::Unsorted:
          bases::log::record(bases::log::Level::Debug, "velmor::creator::directory_pack::entry_store", ".");
          break;
      }
    }
  }
};

// The number of keys becomes a template argument so that a record holds a plain fixed array. Five
// to eight keys share Sorter<8>, where the unused places are zero in all records and so never
// decide a comparison.
void sort_entries(const std::vector<CoreEntry*>& entries, std::vector<SortKey>& keys) {
  switch (keys.size()) {
    case 1:
      return Sorter<1>{entries, keys}.run();
    case 2:
      return Sorter<2>{entries, keys}.run();
    case 3:
      return Sorter<3>{entries, keys}.run();
    case 4:
      return Sorter<4>{entries, keys}.run();
    default:
      break;
  }
  // Keys beyond the used ones read as zeros.
  if (keys.size() <= 8) return Sorter<8>{entries, keys}.run();
  throw Error::other_static("Cannot sort entry store on more than 8 keys");
}

// Shows every value to its property, parts of the entries in parallel; what each part has seen
// is merged, which gives what one walk in any order would.
void process_all(const std::vector<CoreEntry*>& entries, schema::SchemaCore& schema) {
  using Seens = std::vector<schema::Seen>;
  // Each task collects into its own vector, laid out like schema.all. part.index maps a slot of
  // the part to that place, so a common property gathers its values from the entries of all
  // variants in one Seen.
  const Seens seen = tbb::parallel_reduce(
      Range(0, entries.size(), 4096), Seens(schema.all.size()),
      [&](const Range& r, Seens local) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          const CoreEntry& e = *entries[i];
          const auto& part = schema.parts[e.part];
          for (std::size_t s = 0; s < part.props.size(); ++s) part.props[s]->observe(local[part.index[s]], e.values[s]);
        }
        return local;
      },
      [](Seens a, const Seens& b) {
        for (std::size_t i = 0; i < a.size(); ++i) a[i].merge(b[i]);
        return a;
      });
  for (std::size_t i = 0; i < seen.size(); ++i) schema.all[i]->seen.merge(seen[i]);
}

}  // namespace

std::vector<CoreEntry*> finalize_entries(std::vector<CoreEntry*> entries, schema::SchemaCore& schema) {
  // Positions and entry numbers are stored in 32 bits throughout, so a larger count would wrap.
  if (entries.size() > max_entries) bases::internal_failure("assertion failed: entries.len() <= u32::MAX as usize");
  tbb::parallel_for(Range(0, entries.size()), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      // Memory order is the starting order for the sort, and it is also the final one when there
      // is nothing to sort by.
      SyncType<EntryIdx>::set(*entries[i]->idx, EntryIdx(static_cast<std::uint32_t>(i)));
    }
  });
  resolve_ids(entries, schema);

  if (!schema.sort_keys.empty() && entries.size() >= 2) {
    std::vector<bool> populated(schema.parts.size(), false);
    for (const CoreEntry* e : entries) populated[e->part] = true;
    std::vector<SortKey> keys;
    for (const auto& k : schema.sort_keys) {
      std::optional<KeyClass> cls;
      for (std::size_t p = 0; p < schema.parts.size(); ++p) {
        if (!populated[p]) continue;
        // Parts without entries are skipped, so a key may have another kind in a variant that is
        // not used.
        const KeyClass c = class_of(schema.parts[p].props[k.slot[p]]->kind);
        // Values of different kinds, or content addresses, have no order.
        if (c == KeyClass::None || (cls && *cls != c)) cannot_sort();
        cls = c;
      }
      // With at least two entries some part is populated, so cls is set here.
      keys.push_back(SortKey{*cls, k.slot, {}});
      if (*cls == KeyClass::Array) keys.back().ranks = array_ranks(entries, k.slot);
    }
    sort_entries(entries, keys);
  }

  // This comes after the sort because values computed from positions must be seen in their final
  // state; widths and defaults chosen from earlier values might not fit what is written.
  process_all(entries, schema);
  // The entries stay in memory order; each one's index cell holds its final position.
  return entries;
}

void write_records(const std::vector<CoreEntry*>& entries, const layout::entry::EntryLayout& layout,
                   bases::write::private_::OutStream& stream) {
  const std::size_t size = layout.entry_size;
  const std::size_t records = entries.size() * size;
  // One buffer takes the records back to back and then the CRC. With an entry size of 10, the
  // record at position 2 starts at byte 20, so tasks can fill it in any order.
  bases::types::Bytes block(records + bases::crc::crc_size);
  const bool variants = !layout.variants.empty();
  // Entries in memory order, each record at its final position.
  tbb::parallel_for(Range(0, entries.size(), 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const CoreEntry& e = *entries[i];
      const std::size_t position = SyncType<EntryIdx>::to_self(*e.idx).value;
      // The position becomes an offset into the block, so it is checked before anything is written
      // there.
      if (position >= entries.size()) bases::internal_failure("An entry's index lies outside its store.");
      layout.serialize_record(e.values.get(), variants ? std::optional<std::uint8_t>(e.part) : std::nullopt,
                              block.data() + position * size);
    }
  });
  const std::uint32_t crc = bases::crc::crc32(std::span<const std::uint8_t>(block.data(), records));
  for (std::size_t i = 0; i < bases::crc::crc_size; ++i) {
    // The CRC is stored with its highest byte first, unlike the integers inside the records:
    // 0x01020304 becomes 01 02 03 04.
    block[records + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  }
  stream.write_all(block);
}

// The count is cut to 32 bits here, which relies on the limit that finalize_entries enforces.
void serialize_store_tail(std::size_t entry_count, const layout::entry::EntryLayout& layout,
                          bases::write::private_::Serializer& ser) {
  bases::record::write(ser, tail::Head{bases::types::EntryCount(static_cast<std::uint32_t>(entry_count)), 0});
  layout.serialize(ser);
}

}  // namespace velmor::creator::directory_pack::entry_store
