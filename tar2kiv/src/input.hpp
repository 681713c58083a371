// tar2kiv's input: standard input, a local file or an HTTP(S) address, counted by the "Size" bar.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/progress/progress.hpp"
#include "platform/stream/interrupt.hpp"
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
  // Triggered, it ends every wait of `stream` for its source: a failed conversion does not wait for input.
  std::shared_ptr<platform::stream::Interrupt> interrupt;
};

// What TAR_FILE names: absent or "-", standard input; beginning "http://" or "https://", an address;
// otherwise a local file.
enum class InputKind { StandardInput, Address, File };
InputKind input_kind(const std::optional<std::string>& tar_file);

inline constexpr std::string_view terminal_input =
    "refusing to read a tar archive from a terminal; give a TAR_FILE or redirect standard input";

// By its kind: standard input (refused when it is a terminal), one GET of the address, or the local
// file. Throws the file's Io error, platform::stream::HttpError, or std::runtime_error(terminal_input).
Input open_input(const std::optional<std::string>& tar_file);

}  // namespace tar2kiv
