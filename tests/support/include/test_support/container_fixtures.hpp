// Directory packs, manifests and containers built by hand from the common records, so the tests
// of the reading side do not depend on the writer; and a small kiv archive in that form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/pack_fixtures.hpp"
#include "test_support/content_pack_builder.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/common/pack_locator.hpp"

namespace container_fixtures {

using reader_fixtures::append;
using reader_fixtures::Buf;
using reader_fixtures::error_of;
using reader_fixtures::format_offset;
using reader_fixtures::memory_reader;
using reader_fixtures::serialized;
using reader_fixtures::with_crc;
using velmor::common::PackHeader;
using velmor::common::PackKind;
using velmor::common::Uuid;

inline Buf le(std::uint64_t v, unsigned n) {
  Buf out;
  for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}
inline Buf bytes(std::string_view s) { return Buf(s.begin(), s.end()); }
inline Buf cat(std::initializer_list<Buf> parts) {
  Buf out;
  for (const auto& p : parts) append(out, p);
  return out;
}
// A descriptor: its first bytes, then the name as a PString.
inline Buf desc(Buf head, std::string_view name) {
  head.push_back(static_cast<std::uint8_t>(name.size()));
  append(head, bytes(name));
  return head;
}
inline Buf padding(unsigned n) { return Buf{static_cast<std::uint8_t>(n - 1)}; }
inline Buf variant(std::string_view name) { return desc({0x80}, name); }

// The layout block: entry count, flags, entry size, variant count, descriptors.
inline Buf layout_block(std::uint32_t entry_count, std::uint16_t entry_size, std::uint8_t variants,
                        const std::vector<Buf>& descriptors, std::uint8_t flags = 0) {
  Buf out = cat({le(entry_count, 4), Buf{flags}, le(entry_size, 2), Buf{variants},
                 Buf{static_cast<std::uint8_t>(descriptors.size())}});
  for (const auto& d : descriptors) append(out, d);
  return out;
}
inline Buf entry_store_tail(const Buf& layout, std::uint8_t kind = 0) { return cat({Buf{kind}, layout}); }
inline Buf plain_store_tail(std::uint64_t data_size) { return cat({Buf{0}, le(data_size, 8)}); }
inline Buf indexed_store_tail(const std::vector<std::uint64_t>& ends_then_size, std::uint64_t count, unsigned w) {
  Buf out = cat({Buf{1}, le(count, 8), Buf{static_cast<std::uint8_t>(w)}});
  // data_size first, then the end offsets.
  append(out, le(ends_then_size.back(), w));
  for (std::size_t i = 0; i + 1 < ends_then_size.size(); ++i) append(out, le(ends_then_size[i], w));
  return out;
}
inline Buf index_tail(std::string_view name, std::uint32_t store, std::uint32_t count, std::uint32_t offset) {
  return cat({le(store, 4), le(count, 4), le(offset, 4), le(0, 4), Buf{0}, desc({}, name)});
}

struct Store {
  Buf data;  // written followed by its CRC
  Buf tail;
};

// Headers, body, a check record of kind none and the mirrored header. `kind_header` gets the
// positions of the body's parts (the body starts at 128).
inline Buf frame(PackKind kind, const Buf& kind_header, const Buf& body, Uuid* uuid = nullptr) {
  const std::uint64_t check_pos = PackHeader::headers_size + body.size();
  const PackHeader header(kind, check_pos + velmor::common::CheckInfo::none_record_size + PackHeader::mirror_size,
                          check_pos, 0x1234);
  if (uuid) *uuid = header.uuid;
  Buf pack = serialized(header);
  append(pack, kind_header);
  append(pack, body);
  append(pack, serialized(velmor::common::CheckInfo::none()));
  pack.insert(pack.end(), std::make_reverse_iterator(pack.begin() + PackHeader::mirror_size), pack.rend());
  return pack;
}

struct DirPack {
  std::vector<Buf> indexes;
  std::vector<Store> entry_stores;
  std::vector<Store> value_stores;

  Buf build(Uuid* uuid = nullptr) const {
    Buf body;
    const auto pos = [&] { return PackHeader::headers_size + body.size(); };
    const auto pointer = [](std::uint64_t offset, std::size_t size) { return le(offset << 16 | size, 8); };
    Buf index_table, entry_table, value_table;
    for (const auto& tail : indexes) {
      append(index_table, pointer(pos(), tail.size()));
      append(body, with_crc(tail));
    }
    const auto stores = [&](const std::vector<Store>& list, Buf& table) {
      for (const auto& s : list) {
        append(body, with_crc(s.data));
        append(table, pointer(pos(), s.tail.size()));
        append(body, with_crc(s.tail));
      }
    };
    stores(entry_stores, entry_table);
    stores(value_stores, value_table);
    velmor::common::DirectoryPackHeader header;
    header.index_ptr_pos = pos();
    append(body, with_crc(index_table));
    header.value_store_ptr_pos = pos();
    append(body, with_crc(value_table));
    header.entry_store_ptr_pos = pos();
    append(body, with_crc(entry_table));
    header.index_count = static_cast<std::uint32_t>(indexes.size());
    header.entry_store_count = static_cast<std::uint32_t>(entry_stores.size());
    header.value_store_count = static_cast<std::uint8_t>(value_stores.size());
    return frame(PackKind::Directory, serialized(header), body, uuid);
  }
};

inline Uuid uuid_of(const Buf& pack) {
  Uuid u{};
  std::copy_n(pack.begin() + velmor::bases::record::offset_of(&PackHeader::uuid), u.size(), u.begin());
  return u;
}

struct Listed {
  Uuid uuid;
  std::uint64_t size = 0;
  std::uint16_t pack_id = 0;
  PackKind kind = PackKind::Content;
  std::string location;
};

inline Buf manifest_pack(const std::vector<Listed>& packs) {
  Buf body = with_crc({});  // the indexed value store holding only the empty value
  const Buf store_tail = cat({Buf{1}, le(1, 8), Buf{1}, Buf{0}});
  velmor::common::ManifestPackHeader header;
  header.value_store = velmor::bases::types::SizedOffset{store_tail.size(), PackHeader::headers_size + body.size()};
  append(body, with_crc(store_tail));
  header.pack_count = static_cast<std::uint16_t>(packs.size());
  for (const auto& p : packs) {
    velmor::common::PackInfo info;
    info.uuid = p.uuid;
    info.pack_size = p.size;
    info.check_info = velmor::bases::types::SizedOffset{37, 0};
    info.pack_id = velmor::bases::types::PackId(p.pack_id);
    info.pack_kind = p.kind;
    info.pack_location = p.location;
    append(body, serialized(info));
  }
  return frame(PackKind::Manifest, serialized(header), body);
}

// A container pack holding the packs back to back; it always starts a file.
inline Buf container(const std::vector<Buf>& packs) {
  Buf body;
  Buf locators;
  for (const auto& p : packs) {
    const velmor::common::PackLocator locator(uuid_of(p), p.size(), PackHeader::headers_size + body.size());
    append(locators, serialized(locator));
    append(body, p);
  }
  velmor::common::ContainerPackHeader header;
  header.locators_pos = PackHeader::headers_size + body.size();
  header.pack_count = static_cast<std::uint16_t>(packs.size());
  append(body, locators);
  return frame(PackKind::Container, serialized(header), body);
}

inline Listed listed(const Buf& pack, std::uint16_t id, PackKind kind, std::string location = {}) {
  return Listed{uuid_of(pack), pack.size(), id, kind, std::move(location)};
}

// A kiv archive's directory pack:
//   0 "a"         dir   parent 0, children 3..4
//   1 "hello"     file  parent 0, content (1, 0), size 5
//   2 "lnk"       link  parent 0, target "hello"
//   3 "x"         file  parent 1, content (1, 1), size 0
//   4 E9 't' E9   file  parent 1, content (1, 2), size 3
// Common: name (3 bytes), parent (1), owner and group (defaults 1000), rights (2), mtime (4).
// Variants at 11: file content (2, pack 1 by default) + size (4); dir first_child + nb_children
// + padding 4; link target (3) + padding 3. Entry size 17.
struct KivEntry {
  std::string name;
  std::uint8_t type;
  std::uint8_t parent;
  std::uint32_t a = 0, b = 0;  // content id and size, or first child and count
  std::string target;
};

inline std::vector<KivEntry> kiv_entries() {
  return {{"a", 1, 0, 3, 2, {}},
          {"hello", 0, 0, 0, 5, {}},
          {"lnk", 2, 0, 0, 0, "hello"},
          {"x", 0, 1, 1, 0, {}},
          {"\xE9t\xE9", 0, 1, 2, 3, {}}};
}

// The descriptors of an archive's layout, each given by its first bytes: name, parent, owner,
// group, rights and mtime in common, then the variants file (content, size), dir (first_child,
// nb_children, padding) and link (target, padding). The defaults are the archive above.
struct ArchiveDescriptors {
  Buf name{0x51, 0x21, 0x00};
  Buf parent{0x20};
  Buf owner{0x29, 0xE8, 0x03};
  Buf group{0x29, 0xE8, 0x03};
  Buf rights{0x21};
  Buf mtime{0x23};
  Buf content{0x19, 0x01};
  Buf size{0x23};
  Buf first_child{0x20};
  Buf nb_children{0x20};
  unsigned dir_padding = 4;
  Buf target{0x51, 0x21, 0x00};
  unsigned link_padding = 3;

  std::vector<Buf> list() const {
    return {desc(name, "name"),
            desc(parent, "parent"),
            desc(owner, "owner"),
            desc(group, "group"),
            desc(rights, "rights"),
            desc(mtime, "mtime"),
            variant("file"),
            desc(content, "content"),
            desc(size, "size"),
            variant("dir"),
            desc(first_child, "first_child"),
            desc(nb_children, "nb_children"),
            padding(dir_padding),
            variant("link"),
            desc(target, "target"),
            padding(link_padding)};
  }
};

inline std::vector<Buf> kiv_descriptors(std::uint8_t name_kind = 0x51) {
  ArchiveDescriptors d;
  d.name[0] = name_kind;
  return d.list();
}

// The archive's schema as the writer lays it out when the integers parent to rights and the
// children's fields take 2 bytes: entries of 22 bytes, the dir variant padded by 2.
inline std::vector<Buf> two_byte_archive_descriptors() {
  return ArchiveDescriptors{.parent = {0x21},
                            .owner = {0x21},
                            .group = {0x21},
                            .first_child = {0x21},
                            .nb_children = {0x21},
                            .dir_padding = 2}
      .list();
}

// The plain store: "ello" at 0, "nk" at 4, "t" E9 at 6 (rests of names past their first byte).
inline Buf kiv_values() { return bytes("ellonkt\xE9"); }
inline std::uint8_t kiv_value_id(std::string_view rest) {
  if (rest.empty() || rest == "ello") return 0;
  if (rest == "nk") return 4;
  return 6;
}

inline Buf kiv_record(const KivEntry& e) {
  const auto array = [](const std::string& s) {
    return cat({le(s.size(), 1), Buf{static_cast<std::uint8_t>(s.empty() ? 0 : s[0])},
                Buf{kiv_value_id(s.empty() ? "" : std::string_view(s).substr(1))}});
  };
  Buf r = cat({array(e.name), Buf{e.parent}, le(0755, 2), le(1'700'000'000, 4), Buf{e.type}});
  if (e.type == 0) append(r, cat({le(e.a, 2), le(e.b, 4)}));
  if (e.type == 1) append(r, cat({Buf{static_cast<std::uint8_t>(e.a), static_cast<std::uint8_t>(e.b)}, Buf(4, 0)}));
  if (e.type == 2) append(r, cat({array(e.target), Buf(3, 0)}));
  if (e.type > 2) append(r, Buf(6, 0));
  return r;
}

inline DirPack kiv_dir_pack(std::vector<Buf> descriptors = kiv_descriptors(), bool with_root = true,
                            const std::vector<KivEntry>& entries = kiv_entries()) {
  Buf records;
  for (const auto& e : entries) append(records, kiv_record(e));
  DirPack pack;
  const auto count = static_cast<std::uint32_t>(entries.size());
  pack.indexes.push_back(index_tail("kiv_entries", 0, count, 0));
  if (with_root) pack.indexes.push_back(index_tail("kiv_root", 0, 3, 0));
  pack.entry_stores.push_back(Store{records, entry_store_tail(layout_block(count, 17, 3, descriptors))});
  pack.value_stores.push_back(Store{kiv_values(), plain_store_tail(kiv_values().size())});
  return pack;
}

}  // namespace container_fixtures

namespace container_fixtures {
// The error's own text, without the kind's prefix and the offset.
inline std::string text(const velmor::Error& e) {
  using namespace velmor::bases::types::error;
  if (const auto* f = std::get_if<FormatError>(&e.kind())) return f->what;
  if (const auto* o = std::get_if<Other>(&e.kind())) return o->text;
  if (const auto* s = std::get_if<OtherStatic>(&e.kind())) return std::string(s->text);
  return e.display();
}
}  // namespace container_fixtures
