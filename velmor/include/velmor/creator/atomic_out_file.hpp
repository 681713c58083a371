// A file written under a temporary name in the target directory and renamed onto its final
// name when complete, so no reader ever sees a half-written archive.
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

  // Creates the temporary file (mode 0600, exclusively) in the directory of `final_path`.
  static std::unique_ptr<AtomicOutFile> create(const std::string& final_path);
  // Removes the temporary file unless it was persisted.
  ~AtomicOutFile() override;

  void write_all(std::span<const std::uint8_t> bytes) override { file_.write_all(bytes); }
  void flush() override {}
  std::uint64_t seek(bases::io::Whence whence, std::int64_t offset) override { return file_.seek(whence, offset); }
  std::size_t read(std::span<std::uint8_t> buffer) override { return file_.read(buffer); }
  bases::io::File* raw_file() override { return &file_; }

  // fsync, then rename onto the final path (replacing a file of that name).
  std::string close_file() override;

  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }

 private:
  AtomicOutFile(bases::io::File file, std::string temp_path, std::string final_path);

  bases::io::File file_;
  std::string temp_path_;
  std::string final_path_;
  bool persisted_ = false;
};

}  // namespace velmor::creator
