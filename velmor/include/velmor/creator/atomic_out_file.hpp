// A file written without a name (or, where the filesystem cannot do that, under a temporary name)
// in the target directory, and given its final name only when complete, so no reader ever sees a
// half-written archive and an interrupted run leaves nothing behind.
#pragma once

#include <memory>
#include <string>

#include "velmor/bases/io/file.hpp"
#include "velmor/creator/pack_recipient.hpp"

namespace velmor::creator {

class AtomicOutFile final : public PackRecipient {
 public:
  // ".tmp" and six random letters or digits.
  static constexpr std::size_t random_name_length = 6;
  static constexpr const char* temp_prefix = ".tmp";

  enum class Naming {
    // Unnamed (O_TMPFILE) where the filesystem allows it, else a named temporary file.
    Unnamed,
    // Always a named temporary file, removed on SIGINT, SIGTERM, SIGHUP and by the crash reporter.
    Named,
  };

  // Creates the file (mode 0600) in the directory of `final_path`. Errors name `final_path`.
  static std::unique_ptr<AtomicOutFile> create(const std::string& final_path, Naming naming = Naming::Unnamed);
  // Removes the temporary file unless it was persisted; an unnamed one just vanishes.
  ~AtomicOutFile() override;

  void write_all(std::span<const std::uint8_t> bytes) override { file_.write_all(bytes); }
  void flush() override {}
  std::uint64_t seek(bases::io::Whence whence, std::int64_t offset) override { return file_.seek(whence, offset); }
  std::size_t read(std::span<std::uint8_t> buffer) override { return file_.read(buffer); }
  bases::io::File* raw_file() override { return &file_; }

  // fsync, give the file its final name (replacing a file of that name), fsync the directory.
  std::string close_file() override;

  // The temporary file's path; empty while the file has no name.
  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }

 private:
  AtomicOutFile(bases::io::File file, std::string directory, std::string temp_path, std::string final_path);

  // Links an unnamed file under a fresh temporary name in its directory.
  void link_temporary_name();
  void forget_temporary_name();

  bases::io::File file_;
  std::string directory_;
  std::string temp_path_;
  std::string final_path_;
  int leftover_slot_ = -1;
  bool persisted_ = false;
};

}  // namespace velmor::creator
