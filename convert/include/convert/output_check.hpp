// The output is checked before the first byte of input is read: a path that cannot receive a file,
// or a file that is the input itself, is refused at once, naming the path as the user typed it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "velmor/creator/basic_creator/concat_mode.hpp"

namespace convert {

// A file by its identity, whatever path or link leads to it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the input: the file at `path`, or standard input without one; none when it is no
// regular file (a terminal, a pipe, a missing file left for the opener to report).
std::optional<FileId> input_file_id(const std::optional<std::string>& path);

// Throws velmor::Error (kind Io) when `typed` is empty, ".", "..", ends in "/" or names a directory,
// when its directory is missing, no directory or not writable, or when any file a conversion in `mode`
// writes (the output path and the files beside it) is the input. Every message names `typed`.
void check_output(const std::string& typed, velmor::creator::basic_creator::ConcatMode mode,
                  const std::optional<FileId>& input);

}  // namespace convert
