/*
 * Checks an output path without creating anything and throws an Io error, naming the path as
 * typed, at the first problem. input_file_id gives the identity of the input; check_output
 * compares it with each file that the conversion would write, to catch an output that is the input
 * under another name.
 */
#include "convert/output_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "velmor/bases/types/error.hpp"
#include "velmor/creator/basic_creator/output_names.hpp"

namespace convert {

namespace {

[[noreturn]] void refuse(const std::string& typed, int code, const std::string& why) {
  throw velmor::Error(velmor::bases::types::error::IoError::custom(
      code, "Cannot write the output \"" + typed + "\": " + why + " (" + std::strerror(code) + ")"));
}

// Device and inode identify a file whatever path led to it: stat follows symbolic links, and hard
// links share the inode. Pipes, terminals and devices give nullopt, so /dev/null as both input and
// output is not a clash.
std::optional<FileId> regular_file_id(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool names_a_directory(const std::string& typed) {
  const std::string last = std::filesystem::path(typed).filename().string();
  // "out/" has an empty last part and counts as a directory even if nothing exists there.
  if (last.empty() || last == "." || last == "..") return true;
  struct stat st {};
  return ::stat(typed.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void check_directory_of(const std::string& typed) {
  const std::string parent = std::filesystem::path(typed).parent_path().string();
  // "out.kiv" has no parent part, so the current directory is checked.
  const std::string dir = parent.empty() ? "." : parent;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    // Kept before the message is built, as allocating strings may change errno.
    const int code = errno;
    refuse(typed, code, "its directory \"" + dir + (code == ENOENT ? "\" does not exist" : "\" cannot be reached"));
  }
  if (!S_ISDIR(st.st_mode)) refuse(typed, ENOTDIR, "\"" + dir + "\" is not a directory");
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    refuse(typed, errno, "its directory \"" + dir + "\" is not writable");
  }
}

// The files a conversion to `typed` writes in `mode`, the output path first.
std::vector<std::string> files_written(const std::string& typed, velmor::creator::basic_creator::ConcatMode mode) {
  namespace bc = velmor::creator::basic_creator;
  std::vector<std::string> files{typed};
  if (mode != bc::ConcatMode::OneFile) files.push_back(bc::content_file_path(typed));
  if (mode == bc::ConcatMode::MultipleFiles) files.push_back(bc::new_with_extension(typed));
  return files;
}

}  // namespace

std::optional<FileId> input_file_id(const std::optional<std::string>& path) {
  struct stat st {};
  // Without a path the input is standard input; fstat also sees the file behind a shell
  // redirection.
  const int result = path ? ::stat(path->c_str(), &st) : ::fstat(STDIN_FILENO, &st);
  if (result != 0) return std::nullopt;
  return regular_file_id(st);
}

void check_output(const std::string& typed, velmor::creator::basic_creator::ConcatMode mode,
                  const std::optional<FileId>& input) {
  // Has to come first: names_a_directory would call an empty path a directory.
  if (typed.empty()) refuse(typed, ENOENT, "it names no file");
  if (names_a_directory(typed)) refuse(typed, EISDIR, "it is a directory");
  check_directory_of(typed);
  if (!input) return;
  for (const std::string& file : files_written(typed, mode)) {
    struct stat st {};
    // A file that does not exist yet cannot be the input, so a failed stat moves on to the next
    // one.
    if (::stat(file.c_str(), &st) != 0 || regular_file_id(st) != input) continue;
    refuse(typed, EINVAL,
           file == typed ? "it is the input file" : "\"" + file + "\", written beside it, is the input file");
  }
}

}  // namespace convert
