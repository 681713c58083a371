/*
 * Makes an Ino from a raw number, reporting 0 as an internal failure.
 */
#include "libkiv/kiv_fs/ino.hpp"

#include "velmor/bases/internal_failure.hpp"

namespace libkiv::kiv_fs {

Ino Ino::from(std::uint64_t value) {
  if (value == 0) velmor::bases::internal_failure("Inode number 0");
  return Ino(value);
}

}  // namespace libkiv::kiv_fs
