// A byte range of a file as a content source.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "velmor/creator/input_file.hpp"

namespace {

using velmor::creator::InputFile;
using Buf = std::vector<std::uint8_t>;

struct FileWith {
  std::string path;
  explicit FileWith(const std::string& text) {
    char tmpl[] = "/tmp/velmor-range-XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
  }
  ~FileWith() { std::remove(path.c_str()); }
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

TEST(InputFile, FileSourceIsTheWholeRangeWhateverWasRead) {
  const FileWith file("0123456789");
  std::unique_ptr<velmor::creator::InputReader> range = InputFile::new_range(file.open(), 3, 4);
  std::uint8_t one[1];
  range->read(one);
  auto source = velmor::creator::get_file_source(std::move(range));
  auto* region = std::get_if<velmor::creator::private_::FileRegion>(&source);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->size, 4u);
  Buf bytes(4);
  EXPECT_EQ(region->file.read(bytes), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "3456");

  std::unique_ptr<velmor::creator::InputReader> empty = InputFile::new_range(file.open(), 10, 0);
  EXPECT_EQ(read_all(*empty), "");
  auto empty_source = velmor::creator::get_file_source(std::move(empty));
  EXPECT_EQ(std::get<velmor::creator::private_::FileRegion>(empty_source).size, 0u);
}

}  // namespace
