// Small helpers for the input layers' tests: temporary directories, files and shell commands.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "test_support/piece_reader.hpp"
#include "test_support/read_file.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace platform_test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/platform_input_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline Bytes read_file(const std::filesystem::path& p) { return kiv_test::slurp_bytes(p); }

inline void write_file(const std::filesystem::path& p, const Bytes& data) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Runs a shell command; a failure fails the test.
inline void shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "command failed: " << cmd;
}

// Compressible text that is not trivially repetitive.
inline Bytes sample(std::size_t size, unsigned seed) {
  Bytes out;
  out.reserve(size);
  std::uint32_t x = seed * 2654435761u + 1;
  const char* words[] = {"tar ", "member ", "header\n", "block ", "stream ", "name\t"};
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    for (const char* c = words[(x >> 16) % 6]; *c && out.size() < size; ++c)
      out.push_back(static_cast<std::uint8_t>(*c));
    if ((x >> 8) % 5 == 0) out.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return out;
}

using BytesReader = kiv_test::PieceReader;

inline Bytes read_to_end(velmor::bases::codec::Reader& reader, std::size_t step = 65536) {
  Bytes out;
  Bytes buf(step);
  for (std::size_t n; (n = reader.read(buf)) != 0;)
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

}  // namespace platform_test
