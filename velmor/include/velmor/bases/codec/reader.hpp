// A forward-only byte stream: what every decoder pulls its compressed bytes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::bases::codec {

class Reader {
 public:
  virtual ~Reader() = default;

  // Reads up to buffer.size() bytes; returns 0 only at the end (or for an empty buffer).
  // Failures throw velmor::Error.
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;

  // Reads until the buffer is full or the stream ends; returns the bytes read.
  std::size_t read_full(std::span<std::uint8_t> buffer);
};

// A reader over bytes the caller keeps alive.
class SpanReader final : public Reader {
 public:
  explicit SpanReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  std::size_t read(std::span<std::uint8_t> buffer) override;
  std::span<const std::uint8_t> rest() const { return rest_; }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace velmor::bases::codec
