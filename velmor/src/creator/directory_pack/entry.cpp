/*
 * Turns a value given by the caller into the form an entry keeps, as the kind of its property
 * directs. Array bytes move into the property's value store at once, so the entry itself holds
 * just a store position, plus a short prefix and the full length when the property has inline
 * bytes. A given type that does not fit the kind ends in an internal failure.
 */
#include "velmor/creator/directory_pack/entry.hpp"

#include <algorithm>

namespace velmor::creator::directory_pack {

using schema::property::Kind;

namespace {
[[noreturn]] void invalid() { bases::internal_failure("Invalid value type"); }
}  // namespace

value::Value transform_value(schema::property::PropertyCore& property, common::value::Value&& given) {
  switch (property.kind) {
    case Kind::UnsignedInt:
      if (auto* u = std::get_if<common::value::Unsigned>(&given)) return *u;
      if (auto* w = std::get_if<common::value::UnsignedWord>(&given)) return value::from_word(w->word);
      invalid();
    case Kind::SignedInt:
      if (auto* s = std::get_if<common::value::Signed>(&given)) return *s;
      if (auto* w = std::get_if<common::value::SignedWord>(&given)) return value::from_word(w->word);
      invalid();
    case Kind::ContentAddress:
      if (auto* c = std::get_if<common::value::Content>(&given)) return *c;
      invalid();
    case Kind::Array: {
      auto* a = std::get_if<common::value::Array>(&given);
      if (!a) invalid();
      const std::span<const std::uint8_t> bytes(a->bytes);
      if (bytes.size() > layout::limits::max_array_size) {
        throw Error::other("A value of " + std::to_string(bytes.size()) + " bytes for property \"" + property.name +
                           "\" is longer than the maximum of 16777215");
      }
      // The first fixed_array_len bytes stay inline and the rest goes to the store. With a
      // fixed_array_len of 4, ten bytes split into 4 inline and 6 stored while the recorded size
      // stays 10; three bytes are all inline and add an empty tail.
      const std::size_t k = std::min<std::size_t>(property.fixed_array_len, bytes.size());
      const std::uint64_t position = property.store->add_position(bytes.subspan(k));
      return value::make_array(bytes.first(k), position, static_cast<std::uint32_t>(bytes.size()));
    }
    case Kind::IndirectArray: {
      auto* a = std::get_if<common::value::Array>(&given);
      if (!a) invalid();
      return value::IndirectArray{value::StoredId(property.store->add_position(a->bytes))};
    }
    case Kind::Padding:
      break;
  }
  bases::internal_failure("Padding cannot process a value");
}

}  // namespace velmor::creator::directory_pack
