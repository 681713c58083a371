// Compressed entries decoded ahead of the conversion on a few threads of their own, so that decoding
// overlaps with hashing and adding on the main thread. Entries are still handed over in directory
// order, and an entry's error surfaces when the conversion reaches that entry. Entries of
// to_file_size or more are decoded into a nameless file: they wait for their cluster there, not in
// memory, so that many of them can be compressed at once without the memory growing with them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/zip/archive.hpp"
#include "velmor/creator/input_reader.hpp"

namespace zip2kiv {

class DecodeAhead {
 public:
  // Decoded bytes waiting for the main thread, in memory or in files, at most (one entry may
  // exceed it alone).
  static constexpr std::uint64_t budget_bytes = 128u << 20;
  static constexpr unsigned max_threads = 4;
  // The size from which the content adder streams a content rather than reading it whole.
  static constexpr std::uint64_t to_file_size = 4u << 20;

  // wanted(i): whether entry i is decoded ahead; large ones go to files in spill_dir. The archive
  // must outlive this object.
  DecodeAhead(const platform::zip::ZipArchive& archive, std::vector<bool> wanted, std::filesystem::path spill_dir);
  // Stops the threads and joins them; what was decoded and not taken is dropped.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  bool wanted(std::size_t index) const { return wanted_[index]; }
  // Waits for a wanted entry's data, checked against its size and CRC-32, or rethrows its error.
  // Each wanted entry is taken once, in increasing order.
  std::unique_ptr<velmor::creator::InputReader> take(std::size_t index);

 private:
  struct Slot {
    bool done = false;
    std::unique_ptr<velmor::creator::InputReader> data;
    std::exception_ptr error;
  };

  void work();

  const platform::zip::ZipArchive& archive_;
  const std::vector<bool> wanted_;
  const std::filesystem::path spill_dir_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_claim_ = 0;
  std::size_t next_take_ = 0;        // every wanted entry below it has been taken
  std::uint64_t waiting_bytes_ = 0;  // claimed or decoded, not yet taken
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zip2kiv
