/*
 * Checks a schema when it is built, gathers what its values look like, and derives a layout whose
 * automatic widths are as narrow as those values permit. The SchemaCore constructor enforces the
 * limits and prepares the lists of properties, parts and sort keys that the entry store works
 * with. observe then notes values in a Seen, merge joins the Seens of separate tasks, and finalize
 * reads the result. Values must therefore be observed and merged before finalize runs, or widths
 * and defaults would be chosen without them.
 */
#include "velmor/creator/directory_pack/schema.hpp"

#include <algorithm>
#include <string>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator::directory_pack::schema {

using bases::types::byte_count;
using bases::types::needed_bytes;
using layout::limits::max_array_size;
namespace lim = layout::limits;

namespace {

[[noreturn]] void refuse(const std::string& what) { throw Error::other("Invalid schema: " + what); }

// An automatic size passes, as its width is not known until values have been seen.
void check_fixed(const PropertySize& size, unsigned max_width, const std::string& name) {
  if (const auto* f = std::get_if<FixedSize>(&size); f && byte_count(f->size) > max_width) {
    refuse("the fixed size of property \"" + name + "\" is wider than " + std::to_string(max_width) + " bytes");
  }
}

void check_property(const property::PropertyCore& p) {
  using property::Kind;
  if (p.kind != Kind::Padding && p.name.size() > lim::max_name) {
    refuse("a property name is longer than 255 bytes");
  }
  switch (p.kind) {
    case Kind::Padding:
      if (p.padding == 0 || p.padding > lim::max_padding) refuse("a padding must be 1 to 16 bytes");
      break;
    case Kind::Array:
      if (p.fixed_array_len > lim::max_fixed_array_len) {
        refuse("property \"" + p.name + "\" keeps more than 31 inline bytes");
      }
      check_fixed(p.size, lim::max_array_length_width, p.name);
      break;
    case Kind::ContentAddress:
      check_fixed(p.size, lim::max_content_id_width, p.name);
      check_fixed(p.pack_id_size, lim::max_pack_id_width, p.name);
      break;
    default:
      break;
  }
  // Both transform_value and finalize use the store without testing it, so a missing one is caught
  // here.
  if ((p.kind == Kind::Array || p.kind == Kind::IndirectArray) && !p.store) {
    bases::internal_failure("An array property has no value store.");
  }
}

// Width checks for a value against a property size; an automatic size just grows.
void record_unsigned(const PropertySize& size, std::uint64_t& max, std::uint64_t v, const std::string& name) {
  max = std::max(max, v);
  const auto* f = std::get_if<FixedSize>(&size);
  if (!f) return;
  const ByteSize fixed = f->size;
  // The width is checked against the value itself: 300 needs two bytes and is refused by a fixed
  // size of one.
  if (byte_count(needed_bytes(v)) > byte_count(fixed)) {
    throw Error::other("The value " + std::to_string(v) + " of property \"" + name + "\" is wider than its " +
                       std::to_string(byte_count(fixed)) + " bytes");
  }
}

// Tells whether v fits n bytes in two's complement; for n = 1, half is 128 and the range is -128
// to 127. Eight bytes return early, since the shift would not leave room for half in 64 bits. n
// must be at least 1.
bool fits_signed(std::int64_t v, unsigned n) {
  if (n >= 8) return true;
  const std::int64_t half = std::int64_t{1} << (8 * n - 1);
  return v >= -half && v < half;
}

ByteSize width_of(const PropertySize& size, std::uint64_t seen_max) {
  if (const auto* f = std::get_if<FixedSize>(&size)) return f->size;
  // The maximum inside AutoSize acts as a lower bound: the width covers it even if the values seen
  // are smaller.
  return needed_bytes(std::max(std::get<AutoSize>(size).max, seen_max));
}

[[noreturn]] void wrong_kind() { bases::internal_failure("Value type doesn't correspond to property"); }

}  // namespace

namespace property {

// Changes nothing but into, so tasks can share one property as long as each brings its own Seen.
void PropertyCore::observe(Seen& into, const value::Value& v) const {
  switch (kind) {
    case Kind::UnsignedInt: {
      const auto u = value::as_unsigned(v);
      if (!u) wrong_kind();
      into.counter.add(*u);
      record_unsigned(size, into.max, *u, name);
      return;
    }
    case Kind::SignedInt: {
      const auto s = value::as_signed(v);
      if (!s) wrong_kind();
      // The first value sets both bounds; otherwise their initial contents would count as if they
      // had been seen.
      if (!into.any) {
        into.signed_min = into.signed_max = *s;
        into.any = true;
      } else {
        into.signed_min = std::min(into.signed_min, *s);
        into.signed_max = std::max(into.signed_max, *s);
      }
      // The counter works on unsigned numbers. The cast keeps the bits, and finalize casts back,
      // so -1 survives the round trip.
      into.counter.add(static_cast<std::uint64_t>(*s));
      if (const auto* f = std::get_if<FixedSize>(&size); f && !fits_signed(*s, byte_count(f->size))) {
        throw Error::other("The value " + std::to_string(*s) + " of property \"" + name + "\" is wider than its " +
                           std::to_string(byte_count(f->size)) + " bytes");
      }
      return;
    }
    case Kind::Array: {
      const auto a = value::as_array(v);
      if (!a) wrong_kind();
      // This is the full length of the array, inline and stored bytes together, because that is
      // what the record's length field holds.
      record_unsigned(size, into.max, a->size, name);
      return;
    }
    case Kind::IndirectArray:
      if (!std::holds_alternative<value::IndirectArray>(v)) wrong_kind();
      return;
    case Kind::ContentAddress: {
      const auto* c = std::get_if<value::Content>(&v);
      if (!c) wrong_kind();
      // Just the pack id is counted, so it alone can become a default; content ids are tracked for
      // their width.
      into.counter.add(c->address.pack_id.value);
      record_unsigned(pack_id_size, into.pack_max, c->address.pack_id.value, name);
      record_unsigned(size, into.max, c->address.content_id.value, name);
      return;
    }
    case Kind::Padding:
      bases::internal_failure("Padding cannot process a value");
  }
}

layout::property::Property PropertyCore::finalize() const {
  using LKind = layout::property::Kind;
  layout::property::Property out;
  out.name = name;
  switch (kind) {
    case Kind::UnsignedInt:
      out.kind = LKind::UnsignedInt;
      out.size = width_of(size, seen.max);
      out.unsigned_default = seen.counter.one();
      break;
    case Kind::SignedInt: {
      out.kind = LKind::SignedInt;
      if (const auto* f = std::get_if<FixedSize>(&size)) {
        out.size = f->size;
      } else {
        // Tries widths from one byte up until both bounds fit: -129 to 5 gives 2 bytes. It ends at
        // 8 at the latest, where fits_signed accepts anything.
        unsigned n = 1;
        while (!(fits_signed(seen.signed_min, n) && fits_signed(seen.signed_max, n))) ++n;
        out.size = bases::types::byte_size_from(n);
      }
      if (auto one = seen.counter.one()) out.signed_default = static_cast<std::int64_t>(*one);
      break;
    }
    case Kind::Array:
      out.kind = LKind::Array;
      out.size = width_of(size, seen.max);
      out.fixed_array_len = fixed_array_len;
      // The id width is whatever the store reports at this moment, so the store should have
      // received its values by now.
      out.key_size = store->key_size();
      out.store = store;
      break;
    case Kind::IndirectArray:
      out.kind = LKind::IndirectArray;
      out.key_size = store->key_size();
      out.store = store;
      break;
    case Kind::ContentAddress:
      out.kind = LKind::ContentAddress;
      out.size = width_of(size, seen.max);
      out.pack_id_size = width_of(pack_id_size, seen.pack_max);
      if (auto one = seen.counter.one()) out.default_pack_id = static_cast<std::uint16_t>(*one);
      break;
    case Kind::Padding:
      out.kind = LKind::Padding;
      out.padding = padding;
      out.name.clear();
      break;
  }
  if ((out.kind == LKind::Array || out.kind == LKind::IndirectArray) && byte_count(out.key_size) > lim::max_key_size) {
    throw Error::other("The value store of property \"" + name + "\" needs ids wider than 7 bytes");
  }
  return out;
}

}  // namespace property

// The result does not depend on the order of merging. A side that saw no signed value is ignored,
// so its unset bounds cannot widen the range.
void Seen::merge(const Seen& other) {
  if (other.any) {
    signed_min = any ? std::min(signed_min, other.signed_min) : other.signed_min;
    signed_max = any ? std::max(signed_max, other.signed_max) : other.signed_max;
    any = true;
  }
  counter.merge(other.counter);
  max = std::max(max, other.max);
  pack_max = std::max(pack_max, other.pack_max);
}

SchemaCore::SchemaCore(std::vector<property::PropertyCore> common_, std::vector<std::string> variant_names_,
                       std::vector<std::vector<property::PropertyCore>> variants_,
                       std::optional<std::vector<std::string>> sort_keys_)
    : common(std::move(common_)), variants(std::move(variants_)), variant_names(std::move(variant_names_)) {
  if (variants.size() > lim::max_variants) refuse("more than 255 variants");
  std::size_t descriptors = common.size();
  for (const auto& p : common) check_property(p);
  for (std::size_t v = 0; v < variants.size(); ++v) {
    if (variant_names[v].size() > lim::max_name) refuse("a variant name is longer than 255 bytes");
    // The extra one is the variant's id. With 3 common properties and two variants of 2 each, this
    // gives 3 + 3 + 3 = 9. Paddings added for alignment of sizes are not known yet, so finalize
    // counts again.
    descriptors += 1 + variants[v].size();
    for (const auto& p : variants[v]) check_property(p);
  }
  if (descriptors > lim::max_descriptors) refuse("more than 255 property descriptors");

  for (auto* list : {&common}) {
    for (auto& p : *list) {
      // all and parts point into common and variants, so those vectors must not grow or be
      // replaced afterwards.
      if (p.kind != property::Kind::Padding) all.push_back(&p);
    }
  }
  for (auto& v : variants) {
    for (auto& p : v) {
      if (p.kind != property::Kind::Padding) all.push_back(&p);
    }
  }
  // The slots follow declaration order without paddings. finalize numbers its slots by the same
  // rule, and both have to stay in step, since they index the same values of an entry.
  const auto add_slots = [this](std::vector<property::PropertyCore>& props, Part& part) {
    for (auto& p : props) {
      if (p.kind == property::Kind::Padding) continue;
      part.props.push_back(&p);
      part.index.push_back(static_cast<int>(std::find(all.begin(), all.end(), &p) - all.begin()));
    }
  };
  // Without variants there is still one part, so an entry's part number is a valid index in either
  // case.
  if (variants.empty()) {
    parts.emplace_back();
    add_slots(common, parts.back());
  }
  for (auto& v : variants) {
    parts.emplace_back();
    // The common properties come first, which gives them the same slot in every part.
    add_slots(common, parts.back());
    add_slots(v, parts.back());
  }

  if (!sort_keys_) return;
  for (const auto& key : *sort_keys_) {
    SortKey k{key, {}};
    // A key has to exist in every part, but may sit in different slots: with 2 common values, it
    // is slot 2 as the first property of one variant and slot 3 as the second of another.
    for (const auto& part : parts) {
      const auto it = std::find_if(part.props.begin(), part.props.end(),
                                   [&](const property::PropertyCore* p) { return p->name == key; });
      if (it == part.props.end()) refuse("the sort key \"" + key + "\" is not a property of every entry");
      k.slot.push_back(static_cast<int>(it - part.props.begin()));
    }
    sort_keys.push_back(std::move(k));
  }
}

layout::entry::EntryLayout SchemaCore::finalize() const {
  layout::entry::EntryLayout out;
  int slot = 0;
  for (const auto& p : common) {
    out.common.list.push_back(p.finalize());
    // A padding takes no slot, as entries hold no value for it.
    if (p.kind != property::Kind::Padding) out.common.list.back().slot = slot++;
  }
  const std::size_t common_size = out.common.record_size();
  std::size_t largest = 0;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    layout::properties::Properties part;
    layout::property::Property id;
    // The variant id leads the list. It takes one byte of the record and carries the variant's
    // name in its descriptor.
    id.kind = layout::property::Kind::VariantId;
    id.name = variant_names[v];
    part.list.push_back(std::move(id));
    // Each variant starts again right after the common slots, because an entry holds the values of
    // one variant.
    int vslot = slot;
    for (const auto& p : variants[v]) {
      part.list.push_back(p.finalize());
      if (p.kind != property::Kind::Padding) part.list.back().slot = vslot++;
    }
    largest = std::max(largest, part.record_size());
    out.variants.push_back(std::move(part));
  }
  for (auto& part : out.variants) {
    // Shorter variants are filled up to the largest, so that records have one size and can be
    // placed by position alone. A lack of 20 bytes becomes paddings of 16 and 4.
    std::size_t missing = largest - part.record_size();
    while (missing > 0) {
      layout::property::Property pad;
      pad.kind = layout::property::Kind::Padding;
      pad.padding = static_cast<std::uint8_t>(std::min(missing, lim::max_padding));
      missing -= pad.padding;
      part.list.push_back(std::move(pad));
    }
  }
  const std::size_t entry_size = common_size + largest;
  if (entry_size > lim::max_entry_size) {
    throw Error::other("Invalid schema: an entry of " + std::to_string(entry_size) +
                       " bytes is larger than the maximum of 65535");
  }
  // The paddings just added count as descriptors and may pass the limit that the constructor
  // checked without them.
  if (out.descriptor_count() > lim::max_descriptors) refuse("more than 255 property descriptors with paddings");
  out.entry_size = static_cast<std::uint16_t>(entry_size);
  return out;
}

}  // namespace velmor::creator::directory_pack::schema
