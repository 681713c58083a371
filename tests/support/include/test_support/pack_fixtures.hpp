// Small helpers the reading-side tests share: temporary files, CRC-closed blocks, readers over
// bytes in memory, error capture.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "test_support/pack_bytes.hpp"
#include "velmor/bases/io/memory_source.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace reader_fixtures {

using Buf = std::vector<std::uint8_t>;

// The error `f` throws; fails the test when it throws none.
inline velmor::Error error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const velmor::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error thrown";
  return velmor::Error::other("no error");
}

// A reader over a copy of `bytes` held in memory.
inline velmor::bases::parse::Reader memory_reader(Buf bytes) {
  return velmor::bases::parse::Reader(velmor::bases::io::make_buffer_source(std::move(bytes)));
}

inline std::optional<velmor::bases::types::Offset> format_offset(const velmor::Error& e) {
  const auto* f = std::get_if<velmor::bases::types::error::FormatError>(&e.kind());
  return f ? f->where_ : std::nullopt;
}

}  // namespace reader_fixtures
