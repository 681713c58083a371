// Temporary output files, the container pack and the manifest's masked hash.
#include <gtest/gtest.h>

#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "velmor/bases/io/leftover_files.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/creator/atomic_out_file.hpp"
#include "velmor/creator/container_pack.hpp"
#include "velmor/creator/manifest_check_stream.hpp"
#include "velmor/creator/pack_frame.hpp"

namespace {

namespace fs = std::filesystem;
using velmor::creator::AtomicOutFile;
using velmor::creator::container_pack::ContainerPackCreator;
using velmor::creator::container_pack::InContainerFile;
using Buf = std::vector<std::uint8_t>;

using kiv_test::TempDir;

using kiv_test::slurp_bytes;

// Little-endian: the loop starts at the highest byte and shifts it up. The caller has to make sure
// that at + 8 does not pass the end of b.
std::uint64_t u64_at(const Buf& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// The last 64 bytes must be the first 64 in reverse. The size check keeps the two from overlapping
// and the index from wrapping; when it fails, ASSERT leaves only this helper, not the calling
// test.
void expect_mirrored(const Buf& pack) {
  ASSERT_GE(pack.size(), 128u);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(pack[pack.size() - 64 + i], pack[63 - i]) << i;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

class AtomicOutFileNaming : public ::testing::TestWithParam<AtomicOutFile::Naming> {};

// Runs once per naming. The inner scopes matter: leaving one destroys the file object, after
// close_file in the first and without it in the second, where the written bytes must vanish.
TEST_P(AtomicOutFileNaming, NoNameUntilPersistedAndNothingLeftWhenAbandoned) {
  const bool named = GetParam() == AtomicOutFile::Naming::Named;
  TempDir dir;
  const fs::path target = dir.path / "out.kiv";
  { std::ofstream(target) << "old"; }
  {
    auto file = AtomicOutFile::create(target.string(), GetParam());
    file->write_all(Buf{'n', 'e', 'w'});
    // Until persisted, the old file is untouched, and an unnamed file has no name at all.
    EXPECT_EQ(slurp_bytes(target), (Buf{'o', 'l', 'd'}));
    EXPECT_EQ(dir.names().size(), named ? 2u : 1u);
    if (named) {
      const fs::path temp = file->temp_path();
      EXPECT_EQ(temp.parent_path(), dir.path);
      EXPECT_EQ(temp.filename().string().substr(0, 4), ".tmp");
      EXPECT_EQ(temp.filename().string().size(), 10u);
      EXPECT_EQ(mode_of(temp), 0600u);
    } else {
      EXPECT_TRUE(file->temp_path().empty());
    }
    EXPECT_EQ(file->close_file(), target.string());
  }
  EXPECT_EQ(slurp_bytes(target), (Buf{'n', 'e', 'w'}));
  // The target takes over the new file's mode; whatever mode the old file had is not kept.
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.kiv"});

  {
    auto abandoned = AtomicOutFile::create((dir.path / "other.kiv").string(), GetParam());
    abandoned->write_all(Buf{1, 2, 3});
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.kiv"});
}

INSTANTIATE_TEST_SUITE_P(BothNamings, AtomicOutFileNaming,
                         ::testing::Values(AtomicOutFile::Naming::Unnamed, AtomicOutFile::Naming::Named));

// What a signal handler or the crash reporter does before the process ends without unwinding.
TEST(AtomicOutFile, NamedTemporaryFilesAreLeftoversUntilPersisted) {
  TempDir dir;
  auto kept = AtomicOutFile::create((dir.path / "kept.kiv").string(), AtomicOutFile::Naming::Named);
  kept->close_file();
  // This object has to stay alive until remove_all runs, since its destructor would delete the
  // temporary file and hide the effect.
  auto pending = AtomicOutFile::create((dir.path / "pending.kiv").string(), AtomicOutFile::Naming::Named);
  EXPECT_EQ(dir.names().size(), 2u);
  velmor::bases::io::leftover_files::remove_all();
  EXPECT_EQ(dir.names(), std::vector<std::string>{"kept.kiv"});
}

TEST(AtomicOutFile, BareNameUsesTheCurrentDirectory) {
  TempDir dir;
  {
    const kiv_test::InDirectory in(dir.path);
    auto file = AtomicOutFile::create("bare.kiv");
    // The directory part is empty for a relative temporary path and for an unnamed file alike, so
    // this holds for either naming.
    EXPECT_EQ(fs::path(file->temp_path()).parent_path(), fs::path());
    file->close_file();
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"bare.kiv"});
}

TEST(AtomicOutFile, RefusesPathsWithoutAFileOrDirectory) {
  // The first two have no file name and the third no existing directory; create itself must fail,
  // before anything is written.
  for (const char* bad : {"", "/", "/no/such/dir/x.kiv"})
    EXPECT_THROW(AtomicOutFile::create(bad), velmor::Error) << bad;
  try {
    // The loop above already requires this to throw, so the try block only looks at the message,
    // which must name the requested path.
    AtomicOutFile::create("/no/such/dir/x.kiv");
  } catch (const velmor::Error& e) {
    EXPECT_NE(e.display().find(" at path \"/no/such/dir/x.kiv\""), std::string::npos) << e.display();
  }
}

TEST(ContainerPack, EmptyContainer) {
  TempDir dir;
  auto creator = ContainerPackCreator::from_file(AtomicOutFile::create((dir.path / "c").string()), {});
  auto file = ContainerPackCreator::finalize(std::move(creator));
  file->close_file();
  const Buf bytes = slurp_bytes(dir.path / "c");
  // 128 bytes of headers, a check of one kind byte and 4 CRC bytes, and the 64-byte mirrored end
  // make 197. With no locators, their position and the check's are both 128.
  ASSERT_EQ(bytes.size(), 197u);
  EXPECT_EQ(bytes[3], 'C');
  EXPECT_EQ(u64_at(bytes, 32), 197u);  // pack_size
  EXPECT_EQ(u64_at(bytes, 40), 128u);  // check_info_pos
  EXPECT_EQ(u64_at(bytes, 64), 128u);  // locators_pos
  EXPECT_EQ(bytes[128], 0);            // check of kind none
  EXPECT_EQ(Buf(bytes.begin() + 129, bytes.begin() + 133), (Buf{0x75, 0x35, 0x41, 0xB5}));
  expect_mirrored(bytes);
}

TEST(ContainerPack, OnePackIsLocated) {
  TempDir dir;
  auto creator = ContainerPackCreator::from_file(AtomicOutFile::create((dir.path / "c").string()), {});
  // The creator is handed to the view and comes back from close, so it can't be used between the
  // two.
  auto view = ContainerPackCreator::into_file(std::move(creator));
  const Buf pack(300, 0x5A);
  view->write_all(pack);
  EXPECT_EQ(view->tell(), 300u);
  // From 300 this would land at -1 in the view. The file has 128 header bytes before the pack, yet
  // the view must not reach them.
  EXPECT_THROW(view->seek(velmor::bases::io::Whence::Current, -301), velmor::Error);
  velmor::common::Uuid uuid{};
  uuid.fill(7);
  // Closing from position 0 shows that the recorded size, still 300, does not come from the
  // current position.
  view->seek(velmor::bases::io::Whence::Start, 0);
  creator = InContainerFile::close(std::move(view), uuid);
  ASSERT_EQ(creator.packs().size(), 1u);
  EXPECT_EQ(creator.packs()[0].pack_pos, 128u);
  EXPECT_EQ(creator.packs()[0].pack_size, 300u);
  ContainerPackCreator::finalize(std::move(creator))->close_file();

  const Buf bytes = slurp_bytes(dir.path / "c");
  const std::size_t s = 300;
  // The pack is followed by one locator of 36 bytes (uuid 16, size 8, position 8, CRC 4), the
  // 5-byte check and the 64-byte end: 128 + 36 + 5 + 64 = 233 on top of s.
  ASSERT_EQ(bytes.size(), 233 + s);
  EXPECT_EQ(u64_at(bytes, 32), 233 + s);
  EXPECT_EQ(u64_at(bytes, 40), 164 + s);
  EXPECT_EQ(u64_at(bytes, 64), 128 + s);
  EXPECT_EQ(bytes[128 + s], 7);                  // the locator's uuid
  EXPECT_EQ(u64_at(bytes, 128 + s + 16), s);     // pack_size
  EXPECT_EQ(u64_at(bytes, 128 + s + 24), 128u);  // pack_pos
  expect_mirrored(bytes);
}

TEST(ManifestCheckStream, LocationsDoNotChangeTheHash) {
  auto manifest_with = [](const std::string& location, std::uint16_t pack_id) {
    velmor::bases::write::private_::MemoryOutStream out;
    out.write_all(Buf(128, 0x11));
    velmor::common::PackInfo info;
    info.pack_id = velmor::bases::types::PackId(pack_id);
    info.pack_location = location;
    out.ser_write(info);
    // A second record makes sure that the masking repeats per record and does not stop after the
    // first.
    out.ser_write(info);
    out.write_all(Buf(40, 0x22));
    return out;
  };
  auto hash = [](velmor::bases::write::private_::MemoryOutStream& out, std::size_t chunk) {
    out.seek(velmor::bases::io::Whence::Start, 0);
    velmor::creator::ManifestCheckStream stream(out, 128, 2);
    return velmor::common::CheckInfo::new_blake3(
        [&](std::span<std::uint8_t> buf) { return stream.read(buf.first(std::min(chunk, buf.size()))); });
  };
  auto a = manifest_with("a.kivvmrc", 1);
  auto b = manifest_with("somewhere/else.vmrc", 1);
  auto c = manifest_with("a.kivvmrc", 2);
  const auto hash_a = hash(a, 1 << 20);
  // Reads of 1 and 37 bytes begin and end inside masked fields, so the masking must follow the
  // stream position and not the shape of the reads.
  EXPECT_EQ(hash_a, hash(a, 1));
  EXPECT_EQ(hash_a, hash(a, 37));
  EXPECT_EQ(hash_a, hash(b, 1 << 20));
  // The pack id lies outside the masked field and must still count.
  EXPECT_FALSE(hash_a == hash(c, 1 << 20));
}

}  // namespace
