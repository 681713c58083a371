/*
 * Parses the tail of a value store and then serves byte spans out of its data. The builder
 * collects kind, data size and offsets; finalize uses that size to locate the data block in front
 * of the tail. Plain stores are addressed by byte position, indexed ones by value number through
 * the offsets.
 */
#include "velmor/reader/directory_pack/value_store.hpp"

#include "velmor/bases/parse/base_types.hpp"
#include "velmor/bases/record/read.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/value_store_tail.hpp"
#include "velmor/reader/directory_pack/store_data.hpp"

namespace velmor::reader::directory_pack::value_store {

using bases::types::byte_count;
using bases::types::Offset;
namespace tail = common::value_store_tail;

ValueStoreBuilder ValueStoreBuilder::parse(bases::parse::Parser& parser) {
  const std::uint8_t kind = parser.read_u8();
  if (kind == static_cast<std::uint8_t>(ValueStoreKind::Plain)) {
    // The kind byte has already been consumed, which the second argument accounts for.
    const auto plain = bases::record::read<tail::plain::Tail>(parser, tail::kind_size);
    return ValueStoreBuilder{ValueStoreKind::Plain, plain.data_size, {}};
  }
  if (kind != static_cast<std::uint8_t>(ValueStoreKind::Indexed)) {
    throw Error::format("Invalid ValueStoreKind (" + std::to_string(kind) + ")", parser.global_offset());
  }
  const auto head = bases::record::read<tail::indexed::Head>(parser, tail::kind_size);
  const std::uint64_t count = head.value_count;
  const auto w = head.offset_size;
  ValueStoreBuilder out{ValueStoreKind::Indexed, parser.read_usized(w), {}};
  // The end offsets must be in the tail: never reserve what the count merely claims.
  if (count > 0 && count - 1 > parser.remaining() / byte_count(w)) {
    throw Error::format("Value count (" + std::to_string(count) + ") does not fit the store's tail",
                        parser.global_offset());
  }
  out.offsets.reserve(count + 1);
  if (count > 0) out.offsets.push_back(0);
  // Three values with stored ends 4 and 9 in 15 bytes of data produce the offsets 0, 4, 9, 15.
  for (std::uint64_t i = 1; i < count; ++i) {
    const std::uint64_t end = parser.read_usized(w);
    // Offsets must never decrease or pass the data; get_data() relies on this when it subtracts
    // neighbours. Equal neighbours are allowed and mean an empty value.
    if (end < out.offsets.back() || end > out.data_size) {
      throw Error::format("Value end offset (" + std::to_string(end) + ") is not valid in a store of " +
                              bases::types::display_size(out.data_size),
                          parser.global_offset());
    }
    out.offsets.push_back(end);
  }
  out.offsets.push_back(out.data_size);
  return out;
}

ValueStore::ValueStore(ValueStoreKind kind, std::vector<std::uint64_t> offsets, bases::parse::CheckReader block)
    : kind_(kind), offsets_(std::move(offsets)), block_(std::move(block)) {
  // The parameter has been moved from by now, so the body must use block_.
  const auto slice = block_.source()->get_slice(block_.region(), false);
  // The directory pack is held in memory, so this is a view that lives with the source.
  if (!slice.is_view()) throw Error::other_static("A value store must be held in memory");
  data_ = slice.bytes();
}

ValueStore ValueStore::finalize(ValueStoreBuilder tail, Offset tail_offset, const bases::parse::Reader& reader) {
  auto block = store_data(reader, tail_offset, tail.data_size, "Value store");
  return ValueStore(tail.kind, std::move(tail.offsets), std::move(block));
}

std::span<const std::uint8_t> ValueStore::bytes(std::uint64_t begin, Size size) const {
  // Testing begin first keeps the subtraction valid, and begin + size is never formed, so a huge
  // size cannot wrap.
  if (begin > data_.size() || size > data_.size() - begin) {
    throw Error::format("Value at " + std::to_string(begin) + " of " + bases::types::display_size(size) +
                        " runs past the store's data (" + bases::types::display_size(data_.size()) + ")");
  }
  return data_.subspan(begin, size);
}

std::span<const std::uint8_t> ValueStore::get_data(std::uint64_t id, std::optional<Size> size) const {
  if (kind_ == ValueStoreKind::Plain) {
    // A plain store keeps no value boundaries, so the caller has to supply the length.
    if (!size) throw Error::other_static("Cannot use unsized with PlainValueStore");
    return bytes(id, *size);
  }
  if (id >= value_count()) throw Error::format(std::to_string(id) + " is not a valid id");
  const std::uint64_t begin = offsets_[id];
  // A given size takes precedence; otherwise the next offset ends the value, which exists even for
  // the last id because data_size closes the list.
  return bytes(begin, size ? *size : offsets_[id + 1] - begin);
}

std::string ValueStore::debug() const { return kind_ == ValueStoreKind::Plain ? "Plain" : "Indexed"; }

}  // namespace velmor::reader::directory_pack::value_store
