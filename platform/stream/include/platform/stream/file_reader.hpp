// A local file or standard input as a forward stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/file.hpp"

namespace platform::stream {

class FileReader final : public velmor::bases::codec::Reader {
 public:
  explicit FileReader(velmor::bases::io::File file) : file_(std::move(file)) {}

  // Io error (the system's message) when the file cannot be opened.
  static std::unique_ptr<FileReader> open(const std::string& path);
  // A duplicate of descriptor 0, so closing the reader leaves the process's standard input alone.
  static std::unique_ptr<FileReader> standard_input();

  std::size_t read(std::span<std::uint8_t> buffer) override { return file_.read(buffer); }
  // The size from the file's metadata; Io error when it cannot be read.
  std::uint64_t size() const { return file_.size(); }

 private:
  velmor::bases::io::File file_;
};

}  // namespace platform::stream
