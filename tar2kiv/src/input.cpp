#include "input.hpp"

#include "cli.hpp"
#include "platform/stream/file_reader.hpp"
#include "platform/stream/http_reader.hpp"
#include "progress_bar.hpp"

namespace tar2kiv {

namespace {

Input counted(std::unique_ptr<velmor::bases::codec::Reader> raw, std::optional<std::uint64_t> length) {
  platform::progress::Bar bar = new_size_bar(length);
  return Input{std::make_unique<CountingReader>(std::move(raw), bar), bar};
}

}  // namespace

Input open_input(const std::optional<std::string>& tar_file) {
  if (!tar_file || *tar_file == "-") return counted(platform::stream::FileReader::standard_input(), std::nullopt);
  if (tar_file->starts_with("https://") || tar_file->starts_with("http://")) {
    const platform::stream::HttpOptions options{std::string(kName) + "/" + std::string(kVersion)};
    return counted(platform::stream::HttpReader::open(*tar_file, options), std::nullopt);
  }
  auto file = platform::stream::FileReader::open(*tar_file);
  const std::uint64_t size = file->size();
  return counted(std::move(file), size);
}

}  // namespace tar2kiv
