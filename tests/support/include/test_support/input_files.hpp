// Small helpers for the input layers' tests: files, shell commands, sample bytes and stream readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/piece_reader.hpp"
#include "test_support/read_file.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace platform_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::filesystem::path& p) { return kiv_test::slurp_bytes(p); }
using kiv_test::write_file;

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
