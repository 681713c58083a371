// Entry layouts and entry store tails read from descriptor bytes built by hand.
#include <gtest/gtest.h>

#include "test_support/container_fixtures.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/reader/directory_pack/entry_store.hpp"
#include "velmor/reader/directory_pack/layout.hpp"

namespace {

using namespace container_fixtures;
using velmor::reader::directory_pack::entry_store::EntryStoreBuilder;
using velmor::reader::directory_pack::layout::Layout;
namespace raw = velmor::reader::directory_pack::raw_layout;

// Parses a T from a copy of the bytes held by the slice. The parser starts at 0, so the offsets in
// errors count from the start of b.
template <class T>
T parse_bytes(const Buf& b) {
  velmor::bases::parse::SliceParser parser(velmor::bases::io::Slice::owned(b), 0);
  return velmor::bases::parse::parse<T>(parser);
}
// Fixes the entry count at 7, which the first test reads back; the other arguments are what the
// cases vary.
Layout parse_layout(std::uint16_t entry_size, std::uint8_t variants, const std::vector<Buf>& descriptors) {
  return parse_bytes<Layout>(layout_block(7, entry_size, variants, descriptors));
}
// A missing name fails the test and yields the largest 64-bit value, which matches no expected
// offset, so the caller goes on without following a null pointer.
std::uint64_t offset_of(const velmor::reader::directory_pack::layout::Properties& part, const char* name) {
  const auto* p = part.find(name);
  EXPECT_NE(p, nullptr) << name;
  return p ? p->offset : ~0ull;
}

// The variant id takes byte 15 and every variant starts again at 16, so content, first_child and
// target share that offset and each variant has 22 - 16 = 6 bytes to fill. In the file variant,
// size lies at 18 because content stores only its 2-byte content id; the pack id 1 is a default
// and takes no room in the entry.
TEST(ReaderLayout, WorkedExampleGivesOffsetsAndVariants) {
  const Layout layout = parse_layout(22, 3, two_byte_archive_descriptors());
  EXPECT_EQ(layout.entry_count.value, 7u);
  EXPECT_EQ(layout.entry_size, 22);
  EXPECT_EQ(offset_of(layout.common, "mtime"), 11u);
  ASSERT_TRUE(layout.variant_part);
  const auto& v = *layout.variant_part;
  EXPECT_EQ(v.variant_id_offset, 15u);
  EXPECT_EQ(v.variant_index("file"), 0);
  EXPECT_EQ(v.variant_index("dir"), 1);
  EXPECT_EQ(v.variant_index("link"), 2);
  EXPECT_EQ(offset_of(*v.variant(0), "content"), 16u);
  EXPECT_EQ(offset_of(*v.variant(0), "size"), 18u);
  EXPECT_EQ(offset_of(*v.variant(1), "first_child"), 16u);
  EXPECT_EQ(offset_of(*v.variant(2), "target"), 16u);
  const auto* content = std::get_if<raw::ContentAddress>(&v.variant(0)->find("content")->kind);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->default_pack_id, 1);
  EXPECT_EQ(content->content_id_size, velmor::bases::types::ByteSize::U2);
}

// The largest variant ends with a property held as a default: the writer puts its 0-byte
// descriptor after the one that fills the variant.
TEST(ReaderLayout, ZeroByteDescriptorAfterACompletedVariantJoinsIt) {
  // The parent takes byte 0 and the variant id byte 1, which leaves 2 bytes of the 4-byte entry to
  // each variant. The file variant fills them with 1 + 1 of padding, and dir with its 2-byte
  // first_child, so nb_children arrives when dir is already full. In link the default comes first
  // and the padding fills both bytes.
  const std::vector<Buf> d = {desc({0x20}, "parent"),
                              variant("file"),
                              desc({0x20}, "size"),
                              padding(1),
                              variant("dir"),
                              desc({0x21}, "first_child"),
                              desc({0x29, 0x10, 0x00}, "nb_children"),
                              variant("link"),
                              desc({0x2A, 0x05, 0x00, 0x00}, "kind"),
                              padding(2)};
  const Layout layout = parse_layout(4, 3, d);
  const auto* dir = layout.variant_part->variant(1);
  ASSERT_NE(dir->find("nb_children"), nullptr);
  const auto& nb = std::get<raw::UnsignedInt>(dir->find("nb_children")->kind);
  // The default follows the type byte in little-endian order: 0x10, 0x00 gives 16.
  EXPECT_EQ(nb.default_value, 16u);
  EXPECT_EQ(offset_of(*dir, "first_child"), 2u);
  // A variant that fills its room with a default alone, then a padding.
  EXPECT_EQ(std::get<raw::UnsignedInt>(layout.variant_part->variant(2)->find("kind")->kind).default_value, 5u);
}

TEST(ReaderLayout, AcceptedShapes) {
  // No variants: a trailing VariantId is ignored.
  const Layout none = parse_layout(1, 0, {desc({0x20}, "a"), variant("v")});
  // The one-byte property fills the whole entry; without variants no byte is set aside for an id.
  EXPECT_FALSE(none.variant_part);
  // A dangling VariantId after the declared variants is dropped.
  const Layout dangling = parse_layout(2, 1, {desc({0x20}, "a"), variant("v"), desc({0x28, 0x01}, "d"), variant("w")});
  // With a at 0 and the id at 1, the 2-byte entry leaves v no room, so the 0-byte default d
  // completes it. The following w would be a second variant where one is declared.
  EXPECT_EQ(dangling.variant_part->variants.size(), 1u);
  // A later descriptor of the same name wins.
  const Layout twice = parse_layout(3, 0, {desc({0x20}, "a"), desc({0x21}, "a")});
  // The first descriptor still uses up its byte, which is why the second one starts at 1 and not
  // at 0.
  EXPECT_EQ(offset_of(twice.common, "a"), 1u);
  // Entry size = common + 1: a 0-byte descriptor completes the one variant.
  const Layout tight = parse_layout(2, 1, {desc({0x20}, "a"), variant("v"), desc({0x28, 0x09}, "d")});
  EXPECT_EQ(std::get<raw::UnsignedInt>(tight.variant_part->variant(0)->find("d")->kind).default_value, 9u);
}

TEST(ReaderLayout, DescriptorKinds) {
  // The 6 bytes are 3 + 0 + 3 + 0: dep stores a 3-byte key and s a 3-byte integer, while def and
  // dep_default keep their values in the descriptor and take nothing from the entry.
  const Layout layout = parse_layout(6, 0,
                                     {desc({0xA1, 0x02, 0x00}, "dep"), desc({0x2B, 0x34, 0x12, 0x00, 0x00}, "def"),
                                      desc({0x32}, "s"), desc({0xB8, 0x00, 0x03, 0xFF}, "dep_default")});
  const auto* dep = std::get_if<raw::DeportedUnsignedInt>(&layout.common.find("dep")->kind);
  ASSERT_NE(dep, nullptr);
  // The size is the width of the value in the store, the key width is what the record spends on
  // finding it. They differ here, 2 and 3 bytes, so mixing them up would show.
  EXPECT_EQ(dep->size, velmor::bases::types::ByteSize::U2);
  EXPECT_EQ(std::get<velmor::bases::types::ByteSize>(dep->key), velmor::bases::types::ByteSize::U3);
  EXPECT_EQ(dep->store_idx.value, 0);
  EXPECT_EQ(std::get<raw::UnsignedInt>(layout.common.find("def")->kind).default_value, 0x1234u);
  // dep is 3 bytes, def 0, s 3: "s" lies at 3.
  EXPECT_EQ(offset_of(layout.common, "s"), 3u);
  const auto& dd = std::get<raw::DeportedSignedInt>(layout.common.find("dep_default")->kind);
  // A deported property holds either a key width or, as here, a constant key. The last descriptor
  // byte is that key, 0xFF, and the one before it is the store index 3.
  EXPECT_EQ(std::get<std::uint64_t>(dd.key), 0xFFu);
  EXPECT_EQ(dd.store_idx.value, 3);
}

// One descriptor list that must not parse, with the complete error text expected; what only labels
// the case in a failure report.
struct BadLayout {
  const char* what;
  std::uint16_t entry_size;
  std::uint8_t variants;
  std::vector<Buf> descriptors;
  std::string message;
};

TEST(ReaderLayout, RefusedLayouts) {
  // The one-byte common part used by most cases. With variants, the room for each is the entry
  // size minus the common part minus 1 for the id.
  const Buf a = desc({0x20}, "a");
  // An entry of 3 bytes leaves 3 - 1 - 1 = 1 byte per variant, so p completes x and the next
  // descriptor has to be a VariantId. An entry of 4 leaves 2, and p alone leaves x unfinished. An
  // entry of 2 leaves none, so p overflows: 2 + 1 > 2. In the type cases the message shows the
  // high nibble in decimal: 0x6A gives 0x60 = 96.
  const std::vector<BadLayout> cases = {
      {"three variants declared as two",
       3,
       2,
       {a, variant("x"), desc({0x20}, "p"), variant("y"), desc({0x20}, "q"), variant("z"), desc({0x20}, "r")},
       "Entry declare (Variant Count : 2) variants but properties define (3)"},
      {"VariantId after VariantId",
       3,
       1,
       {a, variant("x"), variant("y")},
       "VariantId cannot be in the middle of a variant definition."},
      {"property after a completed variant",
       3,
       1,
       {a, variant("x"), desc({0x20}, "p"), desc({0x20}, "q")},
       "Variant definition must start with a VariantId."},
      {"unfinished variant", 4, 1, {a, variant("x"), desc({0x20}, "p")}, "We cannot have left over variant definiton."},
      {"variant larger than its room",
       2,
       1,
       {a, variant("x"), desc({0x20}, "p")},
       "Sum of variant size (2) + 1 cannot exceed the entry size (2)"},
      {"common part past the entry (no variants)",
       1,
       0,
       {a, desc({0x20}, "b")},
       "Common part size (2) cannot exceed the entry size (1)"},
      {"common part past the entry (variants)",
       2,
       1,
       {a, desc({0x20}, "b"), variant("x"), desc({0x28, 0}, "c")},
       "Common part size (2) + 1 cannot exceed the entry size (2)"},
      {"invalid type nibble", 1, 0, {desc({0x6A}, "a")}, "Invalid property type (96)"},
      {"reserved type 0x40", 1, 0, {desc({0x40}, "a")}, "Reserved property type (64) is not supported"},
      {"name not UTF-8", 1, 0, {desc({0x20}, "\xC3")}, "Utf8DecodingError"},
      {"array default without a length field",
       1,
       0,
       {desc({0x58, 0x01, 'x'}, "a")},
       "Array property with a default must have a length field"},
      {"descriptor cut short", 1, 0, {Buf{0x51, 0x21}}, "Out of slice. 1(11) > 11"},
  };
  for (const auto& c : cases) {
    const auto e = error_of([&] { parse_layout(c.entry_size, c.variants, c.descriptors); });
    // Compares the whole text, so a case that is refused for another reason than the intended one
    // fails as well.
    EXPECT_EQ(text(e), c.message) << c.what;
  }
  // The layout's errors point at the end of the layout block.
  const Buf block = layout_block(1, 3, 1, {a, variant("x"), variant("y")});
  EXPECT_EQ(format_offset(error_of([&] { parse_bytes<Layout>(block); })), block.size());
}

TEST(ReaderLayout, EntryStoreKinds) {
  const Buf layout = layout_block(0, 1, 0, {desc({0x20}, "a")});
  // An entry count of 0 is accepted. The tail without an explicit kind is the one that parses.
  EXPECT_EQ(parse_bytes<EntryStoreBuilder>(entry_store_tail(layout)).layout.entry_size, 1);
  // Kind 3 is refused as unknown, kind 1 as known but not supported; the two messages must stay
  // distinct.
  EXPECT_EQ(text(error_of([&] { parse_bytes<EntryStoreBuilder>(entry_store_tail(layout, 3)); })),
            "Invalid store kind (3)");
  EXPECT_EQ(text(error_of([&] { parse_bytes<EntryStoreBuilder>(entry_store_tail(layout, 1)); })),
            "Unsupported store kind (1)");
}

}  // namespace
