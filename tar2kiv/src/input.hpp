// tar2kiv's input: standard input, a local file or an HTTP(S) address, counted by the "Size" bar.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/progress/progress.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace tar2kiv {

// A stream whose reads advance a bar by the bytes they return.
class CountingReader final : public velmor::bases::codec::Reader {
 public:
  CountingReader(std::unique_ptr<velmor::bases::codec::Reader> inner, platform::progress::Bar bar)
      : inner_(std::move(inner)), bar_(std::move(bar)) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = inner_->read(buffer);
    bar_.inc(n);
    return n;
  }

 private:
  std::unique_ptr<velmor::bases::codec::Reader> inner_;
  platform::progress::Bar bar_;
};

struct Input {
  std::unique_ptr<velmor::bases::codec::Reader> stream;  // the raw bytes, still compressed, counted
  platform::progress::Bar size_bar;                      // length: the file's size; none otherwise
};

// Absent or "-": standard input; beginning "http://" or "https://": one GET of that address; otherwise
// the local file. Throws the file's Io error or platform::stream::HttpError.
Input open_input(const std::optional<std::string>& tar_file);

}  // namespace tar2kiv
