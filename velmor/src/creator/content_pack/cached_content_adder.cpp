#include "velmor/creator/content_pack/cached_content_adder.hpp"

#include <blake3.h>

#include <cerrno>
#include <string>
#include <vector>

#include "velmor/bases/types/error.hpp"

namespace velmor::creator::content_pack {

namespace {

constexpr std::size_t hash_chunk = 256 * 1024;

[[noreturn]] void size_mismatch(Size declared, Size yielded, bool at_least) {
  throw Error(bases::types::error::IoError::custom(
      EIO, "A content source yielded " + std::string(at_least ? "more than " : "") +
               std::to_string(at_least ? declared : yielded) + " bytes, but its declared size is " +
               std::to_string(declared)));
}

ContentHash hash_streaming(InputReader& content, Size declared) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  std::vector<std::uint8_t> buffer(hash_chunk);
  Size yielded = 0;
  for (;;) {
    const std::size_t n = content.read(buffer);
    if (n == 0) break;
    yielded += n;
    if (yielded > declared) size_mismatch(declared, yielded, true);
    blake3_hasher_update(&hasher, buffer.data(), n);
  }
  if (yielded != declared) size_mismatch(declared, yielded, false);
  content.rewind();
  ContentHash hash;
  blake3_hasher_finalize(&hasher, hash.data(), hash.size());
  return hash;
}

// Reads at most one byte past the declared size, so a source that never ends cannot fill memory.
bases::types::Bytes read_declared(InputReader& content, Size declared) {
  bases::types::Bytes bytes(static_cast<std::size_t>(declared) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t n = content.read(std::span(bytes).subspan(filled));
    if (n == 0) break;
    filled += n;
  }
  if (filled > declared) size_mismatch(declared, filled, true);
  if (filled != declared) size_mismatch(declared, filled, false);
  bytes.resize(filled);
  return bytes;
}

}  // namespace

ContentHash hash_bytes(std::span<const std::uint8_t> bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  ContentHash hash;
  blake3_hasher_finalize(&hasher, hash.data(), hash.size());
  return hash;
}

ContentHash hash_content(std::unique_ptr<InputReader>& content) {
  // An in-memory source at its start is hashed where it lies: it is already what the small path
  // would make of it, and what the streaming path would leave behind.
  if (auto* memory = dynamic_cast<MemoryInputReader*>(content.get()); memory && memory->tell() == 0) {
    return hash_bytes(memory->data());
  }
  const Size size = content->size();
  if (size >= STREAMED_HASH_SIZE) return hash_streaming(*content, size);
  bases::types::Bytes bytes = read_declared(*content, size);
  const ContentHash hash = hash_bytes(bytes);
  content = std::make_unique<MemoryInputReader>(std::move(bytes));
  return hash;
}

}  // namespace velmor::creator::content_pack
