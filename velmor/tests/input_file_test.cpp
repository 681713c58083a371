// A byte range of a file as a content source.
#include <gtest/gtest.h>

#include <string>

#include "test_support/temp_dir.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/creator/input_file.hpp"

namespace {

using velmor::creator::InputFile;
using Buf = std::vector<std::uint8_t>;

struct FileWith {
  kiv_test::TempDir dir;
  std::string path;
  explicit FileWith(const std::string& text) : path(dir.write("file", text).string()) {}
  velmor::bases::io::File open() const { return velmor::bases::io::File::open_read(path); }
};

std::string read_all(velmor::creator::InputReader& source) {
  const Buf bytes = source.read_to_end();
  return std::string(bytes.begin(), bytes.end());
}

TEST(InputFile, ReadsOnlyItsRange) {
  const FileWith file("0123456789");
  auto range = InputFile::new_range(file.open(), 2, 5);
  EXPECT_EQ(range->size(), 5u);
  EXPECT_EQ(range->stream_position(), 0u);
  std::uint8_t two[2];
  EXPECT_EQ(range->read(two), 2u);
  EXPECT_EQ(range->stream_position(), 2u);
  EXPECT_EQ(read_all(*range), "456");
  EXPECT_EQ(range->read(two), 0u);  // the file goes on, the range does not
  range->rewind();
  EXPECT_EQ(read_all(*range), "23456");

  auto to_end = InputFile::new_range(file.open(), 7);
  EXPECT_EQ(to_end->size(), 3u);
  EXPECT_EQ(read_all(*to_end), "789");
}

// The writer copies the range as a stream from its start, however much was read before.
TEST(InputFile, CopyFormIsTheWholeRangeWhateverWasRead) {
  const FileWith file("0123456789");
  std::unique_ptr<velmor::creator::InputReader> range = InputFile::new_range(file.open(), 3, 4);
  std::uint8_t one[1];
  range->read(one);
  auto source = velmor::creator::get_file_source(std::move(range));
  auto* stream = std::get_if<std::unique_ptr<velmor::creator::InputReader>>(&source);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(**stream), "3456");

  std::unique_ptr<velmor::creator::InputReader> empty = InputFile::new_range(file.open(), 10, 0);
  EXPECT_EQ(read_all(*empty), "");
}

// Ranges over one handle keep their own positions, and the handle's own position is never moved.
TEST(InputFile, RangesShareOneHandle) {
  const FileWith file("0123456789");
  const auto shared = std::make_shared<const velmor::bases::io::File>(file.open());
  auto first = InputFile::new_range(shared, 0, 5);
  auto second = InputFile::new_range(shared, 5, 5);
  std::uint8_t two[2];
  ASSERT_EQ(first->read(two), 2u);
  ASSERT_EQ(second->read(two), 2u);
  EXPECT_EQ(std::string(two, two + 2), "56");
  EXPECT_EQ(read_all(*first), "234");
  second->seek(velmor::bases::io::Whence::End, -1);
  EXPECT_EQ(read_all(*second), "9");
  EXPECT_THROW(second->seek(velmor::bases::io::Whence::Current, -6), velmor::Error);
  EXPECT_EQ(read_all(*second), "");  // the failed seek left the position as it was
  EXPECT_EQ(::lseek(shared->fd(), 0, SEEK_CUR), 0);
}

}  // namespace
