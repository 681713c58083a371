// The output of every pack writer: a readable, writable, seekable stream with block helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "velmor/bases/io/file.hpp"
#include "velmor/bases/io/file_region.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::bases::write::private_ {

using io::Whence;
using types::Offset;
using types::Size;

class OutStream {
 public:
  virtual ~OutStream() = default;

  virtual void write_all(std::span<const std::uint8_t> bytes) = 0;
  virtual void flush() = 0;
  // Returns the new position.
  virtual std::uint64_t seek(Whence whence, std::int64_t offset) = 0;
  // Reads back what was written; 0 at the end.
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
  virtual Offset tell();
  // The plain file under this stream, with the offset its position 0 stands at, for kernel copies.
  virtual io::File* raw_file() { return nullptr; }

  // Copies the region (fewer bytes when its file ends first); returns the bytes copied and the
  // region, for the caller to close.
  std::pair<Size, io::FileRegion> copy(io::FileRegion region);

  // Writes the serializer's bytes and CRC; returns the byte count without the CRC.
  Size write_serializer(Serializer&& ser);
  Size ser_write(const Serializable& object);
  Size ser_callable(const std::function<void(Serializer&)>& fill);

  void read_exact(std::span<std::uint8_t> buffer);
};

// A stream whose position 0 stands at `skip` of another one.
class Skip {
 public:
  Skip(OutStream& inner, Offset skip) : inner_(&inner), skip_(skip) {}
  std::uint64_t seek(Whence whence, std::int64_t offset);
  Offset skip() const { return skip_; }
  OutStream& inner() { return *inner_; }

 private:
  OutStream* inner_;
  Offset skip_;
};

// A plain file.
class FileOutStream : public OutStream {
 public:
  explicit FileOutStream(io::File file) : file_(std::move(file)) {}
  void write_all(std::span<const std::uint8_t> bytes) override { file_.write_all(bytes); }
  void flush() override {}
  std::uint64_t seek(Whence whence, std::int64_t offset) override { return file_.seek(whence, offset); }
  std::size_t read(std::span<std::uint8_t> buffer) override { return file_.read(buffer); }
  io::File* raw_file() override { return &file_; }
  io::File& file() { return file_; }

 private:
  io::File file_;
};

// An in-memory cursor over a byte vector.
class MemoryOutStream : public OutStream {
 public:
  void write_all(std::span<const std::uint8_t> bytes) override;
  void flush() override {}
  std::uint64_t seek(Whence whence, std::int64_t offset) override;
  std::size_t read(std::span<std::uint8_t> buffer) override;
  const types::Bytes& data() const { return data_; }
  types::Bytes take() && { return std::move(data_); }

 private:
  types::Bytes data_;
  std::size_t position_ = 0;
};

// Buffers writes over another output; seeking, reading and tell flush first.
class BufferedOutStream : public OutStream {
 public:
  static constexpr std::size_t buffer_capacity = 8 * 1024;

  explicit BufferedOutStream(std::unique_ptr<OutStream> inner, std::size_t capacity = buffer_capacity);
  ~BufferedOutStream() override;
  void write_all(std::span<const std::uint8_t> bytes) override;
  void flush() override;
  std::uint64_t seek(Whence whence, std::int64_t offset) override;
  std::size_t read(std::span<std::uint8_t> buffer) override;
  Offset tell() override;
  // Flushes and hands the wrapped output back.
  std::unique_ptr<OutStream> into_inner() &&;

 private:
  std::unique_ptr<OutStream> inner_;
  types::Bytes buffer_;
  std::size_t capacity_;
};

}  // namespace velmor::bases::write::private_
