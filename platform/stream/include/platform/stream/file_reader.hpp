// A local file or standard input as a forward stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream/interrupt.hpp"
#include "velmor/bases/codec/reader.hpp"
#include "velmor/bases/io/file.hpp"

namespace platform::stream {

// With an interrupt, a read of a pipe, terminal or socket waits for bytes or for the interrupt, whichever
// comes first; a regular file is read as it is, since its reads never wait for a writer.
class FileReader final : public velmor::bases::codec::Reader {
 public:
  explicit FileReader(velmor::bases::io::File file, std::shared_ptr<Interrupt> interrupt = nullptr);

  // Io error (the system's message) when the file cannot be opened.
  static std::unique_ptr<FileReader> open(const std::string& path, std::shared_ptr<Interrupt> interrupt = nullptr);
  // A duplicate of descriptor 0, so closing the reader leaves the process's standard input alone.
  static std::unique_ptr<FileReader> standard_input(std::shared_ptr<Interrupt> interrupt = nullptr);

  // Interrupt::fail() once interrupted.
  std::size_t read(std::span<std::uint8_t> buffer) override;
  // The size from the file's metadata; Io error when it cannot be read.
  std::uint64_t size() const { return file_.size(); }

 private:
  void wait_readable() const;

  velmor::bases::io::File file_;
  std::shared_ptr<Interrupt> interrupt_;  // none for a regular file
};

}  // namespace platform::stream
