#include "converter.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "decode_ahead.hpp"
#include "libkiv/create/creator.hpp"
#include "convert/output_check.hpp"
#include "convert/spill_file.hpp"
#include "platform/zip/archive.hpp"
#include "progress_bar.hpp"
#include "stored_entry.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/creator/input_file.hpp"
#include "velmor/creator/input_reader.hpp"
#include "zip_entry.hpp"

namespace zip2kiv {

namespace {

using libkiv::create::creator::SimpleCreator;
using velmor::bases::io::File;

// Compressed file entries decoded ahead (below the spill threshold), among those the conversion
// takes: an entry the name rules skip or refuse is never decoded, so none waits in the budget.
std::vector<bool> decoded_in_memory(const platform::zip::ZipArchive& archive) {
  std::vector<bool> out(archive.len());
  for (std::size_t i = 0; i < archive.len(); ++i) {
    const platform::zip::Entry& e = archive.entry(i);
    out[i] = !e.is_dir() && !e.is_stored() && e.uncompressed_size() < convert::spill_threshold &&
             entry_path(e.name).status == EntryPath::Status::Ok;
  }
  return out;
}

// The zip reader jumps from the end records to the entries: a pipe cannot serve it.
File open_seekable(const std::string& path) {
  File file = File::open_read(path);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) throw velmor::Error::io_errno_at(errno, path);
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    throw velmor::Error(velmor::bases::types::error::IoError::custom(
        ESPIPE, "zip2kiv needs a file it can seek in, and \"" + path + "\" is a pipe or another stream"));
  }
  return file;
}

// The state of one conversion.
class Converter {
 public:
  Converter(const std::string& zip_path, const std::string& outfile, const convert::ConverterOptions& cli)
      : spill_dir_(std::filesystem::path(outfile).parent_path()),
        archive_(open_seekable(zip_path)),
        decode_ahead_(archive_, decoded_in_memory(archive_), spill_dir_),
        display_(build_progress_display(archive_.len())) {
    creator_ = SimpleCreator::create(outfile, cli.creator_concat_mode(), display_.progress,
                                     std::make_shared<velmor::creator::content_pack::CacheProgress>(), cli.compression);
  }

  void convert_all() {
    for (std::size_t i = 0; i < archive_.len(); ++i) {
      display_.progress->entries().inc();
      convert_entry(i);
    }
  }

  void finalize(const std::string& outfile) { SimpleCreator::finalize(std::move(creator_), outfile); }

 private:
  void convert_entry(std::size_t index) {
    const platform::zip::Entry& entry = archive_.entry(index);
    const EntryPath path = entry_path(entry.name);
    if (path.status == EntryPath::Status::Invalid) throw velmor::Error::other_static(invalid_path);
    if (path.status == EntryPath::Status::Skip) return;
    ZipEntry def;
    def.path = path.path;
    def.mode = entry_mode(entry);
    def.mtime = entry_mtime(entry);
    if (entry.is_dir()) {
      def.kind = libkiv::create::DirKind{};
    } else {
      def.kind = libkiv::create::FileKind{entry.uncompressed_size(), add_content(index, entry)};
    }
    creator_->add_entry(def);
  }

  velmor::bases::types::ContentAddress add_content(std::size_t index, const platform::zip::Entry& entry) {
    std::unique_ptr<velmor::creator::InputReader> source;
    if (entry.is_stored() && !entry.is_encrypted()) {
      // Streamed from the zip file by the thread that handles its cluster, through the handle that
      // every stored entry shares.
      const std::uint64_t start = archive_.data_start(index);
      source = std::make_unique<StoredEntry>(
          velmor::creator::InputFile::new_range(archive_.shared_file(), start, entry.uncompressed_size()),
          entry.header.crc32, entry.name);
    } else if (decode_ahead_.wanted(index)) {
      source = decode_ahead_.take(index);
    } else if (entry.uncompressed_size() >= convert::spill_threshold) {
      const std::unique_ptr<platform::zip::EntryReader> reader = archive_.open_entry(index);
      source = velmor::creator::InputFile::new_range(convert::spill_to_temporary(*reader, spill_dir_), 0,
                                                     entry.uncompressed_size());
    } else {
      // An encrypted stored entry: opening it gives the error.
      source = std::make_unique<velmor::creator::MemoryInputReader>(archive_.open_entry(index)->read_to_end());
    }
    return creator_->content_adder().add_content(std::move(source), velmor::creator::ContentHint::Detect);
  }

  // Large decoded entries wait beside the output, on the disk that receives the archive.
  const std::filesystem::path spill_dir_;
  platform::zip::ZipArchive archive_;
  DecodeAhead decode_ahead_;
  // Declared before the creator so that it ends after it: its last redraw shows the bars' final state.
  ProgressDisplay display_;
  std::unique_ptr<SimpleCreator> creator_;
};

}  // namespace

void convert(const convert::ConverterOptions& cli) {
  const std::string outfile = cli.outfile->string();
  convert::check_output(outfile, cli.creator_concat_mode(), convert::input_file_id(*cli.input));
  Converter converter(*cli.input, outfile, cli);
  converter.convert_all();
  converter.finalize(outfile);
}

}  // namespace zip2kiv
