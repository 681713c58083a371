// FUSE inode numbers: the root directory, which is no entry, is 1; entry i is i + 2.
#pragma once

#include <cstdint>

#include "velmor/bases/types.hpp"

namespace libkiv::kiv_fs {

class Ino {
 public:
  static constexpr std::uint64_t root_value = 1;
  // Entry i is inode i + entry_base.
  static constexpr std::uint64_t entry_base = 2;

  // 0 is never sent by the kernel: an internal failure.
  static Ino from(std::uint64_t value);
  static Ino from(velmor::bases::types::EntryIdx idx) { return Ino(std::uint64_t{idx.value} + entry_base); }
  static Ino root() { return Ino(root_value); }

  std::uint64_t value() const { return value_; }
  bool is_root() const { return value_ == root_value; }
  // The position of the inode's entry among the entries; only for inodes other than the root.
  std::uint64_t entry_number() const { return value_ - entry_base; }

  auto operator<=>(const Ino&) const = default;

 private:
  explicit Ino(std::uint64_t value) : value_(value) {}
  std::uint64_t value_;
};

}  // namespace libkiv::kiv_fs
