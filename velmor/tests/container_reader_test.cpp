// Opening containers in the three file arrangements, locating packs, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "test_support/velmor_names.hpp"
#include "test_support/container_fixtures.hpp"
#include "test_support/temp_dir.hpp"
#include "velmor/reader/container.hpp"

namespace {

using velmor::bases::record::offset_of;
using namespace kiv_test::velmor_names;
using namespace container_fixtures;
using velmor::reader::velmor::Container;
using velmor::reader::velmor::MissingPack;
namespace fs = std::filesystem;
using kiv_test::TempDir;

struct Packs {
  Buf content =
      reader_fixtures::build_content_pack({{velmor::common::CompressionType::None, {bytes("hello"), {}, bytes("abc")}}})
          .bytes;
  Buf dir = kiv_dir_pack().build();
  Buf manifest(const std::string& content_location = {}, const std::string& dir_location = {}) const {
    return manifest_pack(
        {listed(dir, 0, PackKind::Directory, dir_location), listed(content, 1, PackKind::Content, content_location)});
  }
};

std::string content(const Container& c, std::uint32_t idx) {
  auto out = c.get_bytes(ContentAddress{PackId(1), ContentIdx(idx)});
  if (std::holds_alternative<MissingPack>(out))
    return "<missing " + std::get<MissingPack>(out).info.pack_location + ">";
  const auto& region = std::get<velmor::bases::io::ByteRegion>(out);
  const auto slice = region.read_slice(0, region.size());
  return std::string(slice.bytes().begin(), slice.bytes().end());
}

void expect_readable(const Container& c) {
  EXPECT_EQ(c.content_pack_cell_count(), 2u);
  EXPECT_EQ(c.get_index_for_name("kiv_root").entry_count.value, 3u);
  EXPECT_EQ(content(c, 0), "hello");
  EXPECT_EQ(content(c, 1), "");
  EXPECT_EQ(content(c, 2), "abc");
}

TEST(ReaderContainer, OpensEveryFileArrangement) {
  const Packs p;
  {
    const TempDir d;
    const auto file = d.write("a.kiv", container({p.content, p.dir, p.manifest()}));
    const auto c = Container::open(file);
    expect_readable(*c);
    // The opened pack is kept in its cell.
    EXPECT_EQ(std::get<velmor::reader::velmor::ContentPackPtr>(c->get_pack(PackId(1))),
              std::get<velmor::reader::velmor::ContentPackPtr>(c->get_pack(PackId(1))));
  }
  {
    const TempDir d;
    d.write("a.kivvmrc", container({p.content}));
    expect_readable(*Container::open(d.write("a.kiv", container({p.dir, p.manifest("a.kivvmrc")}))));
  }
  {
    const TempDir d;
    d.write("a.vmrc", container({p.content}));
    d.write("a..vmrd", p.dir);
    const auto file = d.write("a", p.manifest("a.vmrc", "a..vmrd"));
    expect_readable(*Container::open(file));
    // A relative path: the locations resolve against its directory, fixed when it is opened, so
    // content packs opened later are found even after the current directory changed.
    const auto relative = [&] {
      const kiv_test::InDirectory in(d.path.parent_path());
      return Container::open(d.path.filename() / "a");
    }();
    expect_readable(*relative);
  }
}

TEST(ReaderContainer, PackIdsAndMissingPacks) {
  const Packs p;
  const TempDir d;
  const auto content_file = d.write("a.kivvmrc", container({p.content}));
  const auto c = Container::open(d.write("a.kiv", container({p.dir, p.manifest("a.kivvmrc")})));
  const auto arg = [&](std::uint16_t id) {
    return std::holds_alternative<velmor::bases::types::error::Arg>(
        error_of([&] {
          c->get_bytes(ContentAddress{PackId(id), ContentIdx(0)});
        }).kind());
  };
  EXPECT_TRUE(arg(7));  // past the largest id
  EXPECT_TRUE(arg(0));  // the directory pack's id names no content pack
  // The content file is gone: missing, and again on the next call.
  fs::remove(content_file);
  for (int i = 0; i < 2; ++i) {
    const auto out = c->get_bytes(ContentAddress{PackId(1), ContentIdx(0)});
    ASSERT_TRUE(std::holds_alternative<MissingPack>(out));
    EXPECT_EQ(std::get<MissingPack>(out).info.pack_location, "a.kivvmrc");
  }
  // It comes back: the next request opens it.
  d.write("a.kivvmrc", container({p.content}));
  EXPECT_EQ(content(*c, 0), "hello");
}

// A content pack found damaged stays damaged: later requests fail at once with the same error,
// even after the file is mended. One that could not be read (here, a file shorter than a header)
// is tried again.
TEST(ReaderContainer, DamagedPackStaysDamagedUnreadableOneIsRetried) {
  const Packs p;
  const Buf good = container({p.content});
  std::uint64_t infos = 0;
  for (int i = 0; i < 8; ++i) infos |= std::uint64_t{p.content[64 + i]} << (8 * i);
  const auto pack_at = std::search(good.begin(), good.end(), p.content.begin(), p.content.end()) - good.begin();
  Buf damaged = good;
  damaged[static_cast<std::size_t>(pack_at) + infos] ^= 1;
  const auto request = [](const Container& c) { return error_of([&] { content(c, 0); }); };

  const TempDir d;
  d.write("a.kivvmrc", damaged);
  const auto c = Container::open(d.write("a.kiv", container({p.dir, p.manifest("a.kivvmrc")})));
  const std::string first = request(*c).display();
  EXPECT_NE(first.find("Not a valid checksum"), std::string::npos) << first;
  d.write("a.kivvmrc", good);
  EXPECT_EQ(request(*c).display(), first);

  const TempDir e;
  e.write("a.kivvmrc", Buf(good.begin(), good.begin() + 30));
  const auto cut = Container::open(e.write("a.kiv", container({p.dir, p.manifest("a.kivvmrc")})));
  EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::IoError>(request(*cut).kind()));
  e.write("a.kivvmrc", good);
  EXPECT_EQ(content(*cut, 0), "hello");
}

TEST(ReaderContainer, MirroredHeaderOfAPackEndingTheFile) {
  const Packs p;
  const TempDir d;
  d.write("d.vmrd", p.dir);
  // 64 bytes that parse as a header but fail their CRC, then a bare manifest.
  Buf file(p.dir.begin(), p.dir.begin() + 64);
  file[30] ^= 1;
  append(file, p.manifest("", "d.vmrd"));
  const auto c = Container::open(d.write("m", file));
  EXPECT_EQ(c->get_index_for_name("kiv_entries").entry_count.value, 5u);
}

TEST(ReaderContainer, RefusedFiles) {
  const Packs p;
  const TempDir d;
  const auto open_bytes = [&](const Buf& b) { return error_of([&] { Container::open(d.write("x.kiv", b)); }); };

  Buf kind_x = container({p.dir, p.manifest()});
  kind_x[3] = 'x';
  const auto e = open_bytes(kind_x);
  EXPECT_EQ(text(e), "Invalid pack kind 120");
  EXPECT_EQ(format_offset(e), 4u);
  Buf not_vmr = kind_x;
  not_vmr[0] = 'V';
  EXPECT_EQ(text(open_bytes(not_vmr)), "Not a VMR kind");
  // Shorter than a header, or cut inside a pack: the file ends too early.
  for (const Buf& cut : {Buf(20, 'v'), Buf(kind_x.begin(), kind_x.begin() + 59)}) {
    const velmor::Error short_file = open_bytes(cut);
    ASSERT_TRUE(std::holds_alternative<velmor::bases::types::error::IoError>(short_file.kind()))
        << short_file.display();
    EXPECT_NE(short_file.display().find("failed to fill whole buffer"), std::string::npos);
  }
  Buf cut_pack = container({p.dir, p.manifest()});
  cut_pack.resize(cut_pack.size() / 2);
  EXPECT_NE(open_bytes(cut_pack).display().find("failed to fill whole buffer"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<velmor::bases::types::error::IoError>(
      error_of([&] { Container::open(d.path / "nothing.kiv"); }).kind()));

  EXPECT_EQ(text(open_bytes(container({p.dir}))), "Impossible to locate the manifest_pack");
  // The directory pack is in no file: an empty location is the directory itself.
  EXPECT_EQ(text(open_bytes(container({p.content, p.manifest()}))), "Impossible to locate the directory_pack");
  // A bare pack at the location, but another one than the manifest lists.
  d.write("other.vmrd", kiv_dir_pack().build());
  EXPECT_EQ(text(open_bytes(container({p.content, p.manifest("", "other.vmrd")}))),
            "Impossible to locate the directory_pack");
  // A manifest without a directory pack record.
  EXPECT_EQ(text(open_bytes(container({manifest_pack({listed(p.content, 1, PackKind::Content)})}))),
            "The manifest lists no directory pack");
  // A record table larger than the manifest.
  Buf many = p.manifest();
  velmor::common::ManifestPackHeader header;
  header.pack_count = 0xFFFF;
  header.value_store = velmor::bases::types::SizedOffset{11, 132};
  const Buf kind_header = serialized(header);
  std::copy(kind_header.begin(), kind_header.end(), many.begin() + 64);
  EXPECT_NE(text(open_bytes(container({p.dir, many}))).find("do not fit before its check record"), std::string::npos);
  // Header at 0 damaged, mirrored copy intact: the copy gives the range, the header at 0 is still refused.
  Buf damaged_head = container({p.dir, p.manifest()});
  damaged_head[50] ^= 1;
  EXPECT_NE(text(open_bytes(damaged_head)).find("Not a valid checksum"), std::string::npos);
  // A location whose length byte runs past its record.
  Buf long_location = p.manifest();
  std::uint64_t check_pos = 0;
  for (int i = 0; i < 8; ++i)
    check_pos |= std::uint64_t{long_location[offset_of(&PackHeader::check_info_pos) + i]} << (8 * i);
  const auto first_record = static_cast<std::ptrdiff_t>(check_pos - 2 * velmor::common::PackInfo::stride);
  long_location[first_record + offset_of(&velmor::common::PackInfo::pack_location)] = 214;
  const Buf fixed = with_crc(
      Buf(long_location.begin() + first_record, long_location.begin() + first_record + velmor::common::PackInfo::size));
  std::copy(fixed.begin(), fixed.end(), long_location.begin() + first_record);
  EXPECT_NE(text(open_bytes(container({p.dir, long_location}))).find("Out of slice"), std::string::npos);
  // A locator pointing past the container.
  Buf past = container({p.dir, p.manifest()});
  const auto locators_pos = 128 + p.dir.size() + p.manifest().size();
  velmor::common::PackLocator bad(uuid_of(p.dir), 1u << 30, 128);
  const Buf record = serialized(bad);
  std::copy(record.begin(), record.end(), past.begin() + static_cast<std::ptrdiff_t>(locators_pos));
  EXPECT_NE(open_bytes(past).display().find("failed to fill whole buffer"), std::string::npos);
}

}  // namespace
