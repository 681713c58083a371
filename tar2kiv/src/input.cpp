/*
 * Opens the tar input as a byte stream that advances the size bar as it is read. The argument is
 * classified first, the matching reader is opened, and counted wraps it. One Interrupt goes to
 * both the reader and the returned Input, so the holder of the Input can end a wait inside the
 * reader.
 */
#include "input.hpp"

#include <unistd.h>

#include <stdexcept>

#include "cli.hpp"
#include "kiv/version.hpp"
#include "platform/stream/file_reader.hpp"
#include "platform/stream/http_reader.hpp"
#include "progress_bar.hpp"

namespace tar2kiv {

namespace {

Input counted(std::unique_ptr<velmor::bases::codec::Reader> raw, std::optional<std::uint64_t> length,
              std::shared_ptr<platform::stream::Interrupt> interrupt) {
  platform::progress::Bar bar = new_size_bar(length);
  return Input{std::make_unique<CountingReader>(std::move(raw), bar), bar, std::move(interrupt)};
}

}  // namespace

InputKind input_kind(const std::optional<std::string>& tar_file) {
  if (!tar_file || *tar_file == "-") return InputKind::StandardInput;
  if (tar_file->starts_with("https://") || tar_file->starts_with("http://")) return InputKind::Address;
  return InputKind::File;
}

Input open_input(const std::optional<std::string>& tar_file) {
  auto interrupt = std::make_shared<platform::stream::Interrupt>();
  const InputKind kind = input_kind(tar_file);
  if (kind == InputKind::StandardInput) {
    // Nobody types a tar: waiting for one would look like a hang.
    if (::isatty(STDIN_FILENO)) throw std::runtime_error(std::string(terminal_input));
    return counted(platform::stream::FileReader::standard_input(interrupt), std::nullopt, interrupt);
  }
  if (kind == InputKind::Address) {
    const platform::stream::HttpOptions options{std::string(program_name) + "/" + std::string(kiv::version), interrupt};
    return counted(platform::stream::HttpReader::open(*tar_file, options), std::nullopt, interrupt);
  }
  auto file = platform::stream::FileReader::open(*tar_file, interrupt);
  // Read before the call below: function arguments have no fixed order, so the move could empty
  // the pointer before size() ran.
  const std::uint64_t size = file->size();
  return counted(std::move(file), size, interrupt);
}

}  // namespace tar2kiv
