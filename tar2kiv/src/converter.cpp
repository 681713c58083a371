#include "converter.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "input.hpp"
#include "libkiv/create/creator.hpp"
#include "output_name.hpp"
#include "convert/output_check.hpp"
#include "platform/stream/decompressed_stream.hpp"
#include "platform/tar/reader.hpp"
#include "progress_bar.hpp"
#include "tar_entry.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/bases/text.hpp"
#include "velmor/creator/input_reader.hpp"

namespace tar2kiv {

namespace {

using libkiv::create::creator::SimpleCreator;

// Members go into the archive creator: contents through its de-duplicating adder, entries under its tree.
class CreatorSink final : public EntrySink {
 public:
  explicit CreatorSink(SimpleCreator& creator) : creator_(creator) {}

  velmor::bases::types::ContentAddress add_content(std::unique_ptr<velmor::creator::InputReader> content,
                                                   const velmor::creator::content_pack::ContentHash& hash) override {
    return creator_.add_hashed_content(hash, std::move(content), velmor::creator::ContentHint::Detect);
  }
  void add_entry(const TarEntry& entry) override { creator_.add_entry(entry); }

 private:
  SimpleCreator& creator_;
};

std::unique_ptr<platform::stream::DecompressedStream> decompressed(Input& input) {
  try {
    return platform::stream::DecompressedStream::open(std::move(input.stream));
  } catch (const platform::stream::UnsupportedCompression& e) {
    throw std::runtime_error(std::string(e.what()) + ", which tar2kiv does not read; decompress it first");
  }
}

// On a failure, wakes the threads that read the input, so that dropping the streams does not wait for it.
// Declared after the streams, it runs before they are dropped.
class InterruptOnFailure {
 public:
  explicit InterruptOnFailure(platform::stream::Interrupt& interrupt)
      : interrupt_(interrupt), exceptions_(std::uncaught_exceptions()) {}
  ~InterruptOnFailure() {
    if (std::uncaught_exceptions() > exceptions_) interrupt_.trigger();
  }
  InterruptOnFailure(const InterruptOnFailure&) = delete;
  InterruptOnFailure& operator=(const InterruptOnFailure&) = delete;

 private:
  platform::stream::Interrupt& interrupt_;
  const int exceptions_;
};

void say_output_name(const std::string& path) {
  const std::string line = "Converting tar file to " + velmor::bases::text::quote(path) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void convert(const convert::ConverterOptions& cli) {
  const OutputName output = settle_output_name(cli.input, cli.outfile);
  if (output.inferred) say_output_name(output.path);
  const InputKind kind = input_kind(cli.input);
  const bool local_input = kind == InputKind::File;
  // Refused before the input is opened: an address is never the output, standard input may be.
  const std::optional<convert::FileId> input_id =
      kind == InputKind::Address ? std::nullopt : convert::input_file_id(local_input ? cli.input : std::nullopt);
  convert::check_output(output.path, cli.creator_concat_mode(), input_id);

  Input input = open_input(cli.input);
  const std::unique_ptr<platform::stream::DecompressedStream> stream = decompressed(input);
  const InterruptOnFailure interrupt_on_failure(*input.interrupt);
  // Declared before the creator so that it ends after it: its last redraw shows the bars' final state.
  const ProgressDisplay display = build_progress_display(input.size_bar);

  std::unique_ptr<SimpleCreator> creator =
      SimpleCreator::create(output.path, cli.creator_concat_mode(), display.progress,
                            std::make_shared<velmor::creator::content_pack::CacheProgress>(), cli.compression);
  // A failed creation thread wakes the reading threads; the conversion then ends with its failure.
  creator->set_failure_notice([interrupt = input.interrupt] { interrupt->trigger(); });
  platform::tar::TarReader reader(*stream);
  CreatorSink sink(*creator);
  LargeMembers large;
  // A plain local tar holds large members where they lie; any other input has them staged beside the output.
  if (local_input && input_id && stream->compression() == platform::stream::Compression::Plain) {
    large.input_file = std::make_shared<const velmor::bases::io::File>(velmor::bases::io::File::open_read(*cli.input));
  }
  large.spill_dir = std::filesystem::path(output.path).parent_path();
  // The read-ahead thread is joined inside the conversion: it is woken there.
  try {
    MemberConverter(sink, std::move(large), [&input] { input.interrupt->trigger(); }).convert_all(reader);
  } catch (...) {
    creator->throw_if_failed();
    throw;
  }
  // The compressed stream's own checks cover what follows the end-of-archive block: a damaged input
  // writes no archive.
  stream->finish();
  SimpleCreator::finalize(std::move(creator), output.path);
}

}  // namespace tar2kiv
