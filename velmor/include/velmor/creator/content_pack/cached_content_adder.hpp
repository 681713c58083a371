// Deduplication of contents by their BLAKE3 hash: a content already stored is not stored again,
// and its earlier address is returned.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "velmor/bases/types.hpp"
#include "velmor/creator/content_pack/progress.hpp"
#include "velmor/creator/input_reader.hpp"

namespace velmor::creator::content_pack {

using bases::types::ContentAddress;

// What the converters store contents through.
class ContentAdder {
 public:
  virtual ~ContentAdder() = default;
  virtual ContentAddress add_content(std::unique_ptr<InputReader> content, ContentHint hint) = 0;
};

// Contents at least this large are hashed while streaming and read again when written; smaller
// ones are read into memory once.
inline constexpr Size streamed_hash_size = 4 * 1024 * 1024;

using ContentHash = std::array<std::uint8_t, 32>;

// Hashes the content from its current position to its end (unkeyed BLAKE3). A small content is
// replaced by an in-memory source over its bytes; a large one is rewound. A source that yields
// another length than its size is refused with an Io error.
ContentHash hash_content(std::unique_ptr<InputReader>& content);
// The key of bytes already in memory; a converter may compute it on a thread of its own.
ContentHash hash_bytes(std::span<const std::uint8_t> bytes);

struct ContentHashHasher {
  // BLAKE3 output is uniform: any 8 of its bytes make a good bucket hash.
  std::size_t operator()(const ContentHash& hash) const {
    std::size_t value;
    std::memcpy(&value, hash.data(), sizeof value);
    return value;
  }
};

// `Adder` is anything with add_content(unique_ptr<InputReader>, ContentHint) -> ContentAddress,
// held by value or, as `T&`, by reference. Creating thread only.
template <class Adder>
class CachedContentAdder final : public ContentAdder {
 public:
  CachedContentAdder(Adder adder, std::shared_ptr<CacheProgress> progress)
      : adder_(std::forward<Adder>(adder)),
        progress_(progress ? std::move(progress) : std::make_shared<CacheProgress>()) {}

  ContentAddress add_content(std::unique_ptr<InputReader> content, ContentHint hint) override {
    const ContentHash hash = hash_content(content);
    return cache_content(hash, std::move(content), hint);
  }

  // The first content with a hash decides where, and how compressed, every later one lives.
  ContentAddress cache_content(const ContentHash& hash, std::unique_ptr<InputReader> content, ContentHint hint) {
    if (const auto found = cache_.find(hash); found != cache_.end()) {
      progress_->cached_data(content->size());
      return found->second;
    }
    const ContentAddress address = adder_.add_content(std::move(content), hint);
    cache_.emplace(hash, address);
    return address;
  }

  Adder& inner() { return adder_; }
  Adder into_inner() && { return std::forward<Adder>(adder_); }
  std::size_t cached_count() const { return cache_.size(); }

 private:
  Adder adder_;
  std::shared_ptr<CacheProgress> progress_;
  std::unordered_map<ContentHash, ContentAddress, ContentHashHasher> cache_;
};

}  // namespace velmor::creator::content_pack
