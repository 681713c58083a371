#include "velmor/creator/content_pack/cached_content_adder.hpp"

#include <string>
#include <vector>

#include "size_checked_reader.hpp"
#include "velmor/bases/blake3.hpp"

namespace velmor::creator::content_pack {

namespace {

constexpr std::size_t hash_chunk = 256 * 1024;

std::string a_content_source() { return "A content source"; }

ContentHash hash_streaming(InputReader& content, Size declared) {
  SizeCheckedReader checked(content, declared, a_content_source);
  const ContentHash hash =
      bases::blake3::hash_read([&](std::span<std::uint8_t> buffer) { return checked.read(buffer); }, hash_chunk);
  content.rewind();
  return hash;
}

// Reads at most one byte past the declared size, so a source that never ends cannot fill memory.
bases::types::Bytes read_declared(InputReader& content, Size declared) {
  bases::types::Bytes bytes(static_cast<std::size_t>(declared) + 1);
  SizeCheckedReader checked(content, declared, a_content_source);
  std::size_t filled = 0;
  while (const std::size_t n = checked.read(std::span(bytes).subspan(filled))) filled += n;
  bytes.resize(filled);
  return bytes;
}

}  // namespace

ContentHash hash_bytes(std::span<const std::uint8_t> bytes) { return bases::blake3::hash(bytes); }

ContentHash hash_content(std::unique_ptr<InputReader>& content) {
  // An in-memory source at its start is hashed where it lies: it is already what the small path
  // would make of it, and what the streaming path would leave behind.
  if (auto* memory = dynamic_cast<MemoryInputReader*>(content.get()); memory && memory->tell() == 0) {
    return hash_bytes(memory->data());
  }
  const Size size = content->size();
  if (size >= streamed_hash_size) return hash_streaming(*content, size);
  bases::types::Bytes bytes = read_declared(*content, size);
  const ContentHash hash = hash_bytes(bytes);
  content = std::make_unique<MemoryInputReader>(std::move(bytes));
  return hash;
}

}  // namespace velmor::creator::content_pack
