/*
 * Builds an archive from a content pack, a directory pack and a manifest pack, laid out in one
 * file, two files or more as the ConcatMode asks. create opens the file that receives the content
 * and lets the content pack write into it through a container view. finalize then completes the
 * content, the directory and the manifest in that order, because the manifest records the data of
 * the others. The files stay without their final names until persist_all runs as the last step.
 */
#include "velmor/creator/basic_creator/basic_creator.hpp"

#include <unistd.h>

#include <filesystem>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/creator/atomic_out_file.hpp"
#include "velmor/creator/basic_creator/output_names.hpp"
#include "velmor/creator/manifest_pack.hpp"

namespace velmor::creator::basic_creator {

using container_pack::ContainerPackCreator;
using container_pack::InContainerFile;

namespace {

constexpr bases::types::FreeData zero_free_data{};

// Measures the last path component in bytes, since that is what the manifest stores; the
// directories before it do not count.
void check_location(const std::string& path) {
  const std::string location = location_of(path);
  if (location.size() > common::PackInfo::max_location_size) {
    throw Error::other("The file name \"" + location + "\" is longer than the " +
                       std::to_string(common::PackInfo::max_location_size) + " bytes an archive can record");
  }
}

// The content pack's output comes back from its pipeline as the view it was given.
std::unique_ptr<InContainerFile> as_view(std::unique_ptr<bases::write::private_::OutStream> output) {
  auto* view = dynamic_cast<InContainerFile*>(output.get());
  // The cast is checked while output still owns the object, so a wrong type is freed by output and
  // not leaked.
  if (!view) bases::internal_failure("The content pack's output is not a container view");
  output.release();
  return std::unique_ptr<InContainerFile>(view);
}

// Names the files in order. When one cannot be named, the names already given are taken back, and
// the files not yet named vanish with their objects.
void persist_all(std::vector<std::unique_ptr<PackRecipient>>& files) {
  std::vector<std::string> named;
  try {
    for (auto& file : files) named.push_back(file->close_file());
  } catch (...) {
    for (const std::string& path : named) ::unlink(path.c_str());
    throw;
  }
}

}  // namespace

BasicCreator::BasicCreator(content_pack::ContentPackCreator content_pack, std::uint32_t vendor_id,
                           ConcatMode concat_mode)
    : content_pack_(std::move(content_pack)),
      directory_pack_(directory_pack_id, vendor_id, zero_free_data),
      vendor_id_(vendor_id),
      concat_mode_(concat_mode) {}

BasicCreator BasicCreator::create(const std::string& outfile, ConcatMode concat_mode, std::uint32_t vendor_id,
                                  Compression compression, std::shared_ptr<content_pack::Progress> progress) {
  // The names derived from outfile are checked before a file is opened, so one that is too long
  // fails before any content is compressed.
  check_location(outfile);
  const bool content_apart = concat_mode != ConcatMode::OneFile;
  // For the outfile "a.x" the content goes to "a.x" in OneFile mode and to "a.xvmrc" in the other
  // two; MultipleFiles also puts the directory in "a.x.vmrd".
  const std::string first_path = content_apart ? content_file_path(outfile) : outfile;
  if (content_apart) check_location(first_path);
  if (concat_mode == ConcatMode::MultipleFiles) check_location(new_with_extension(outfile));

  auto container = ContainerPackCreator::from_file(AtomicOutFile::create(first_path), zero_free_data);
  auto view = ContainerPackCreator::into_file(std::move(container));
  // Large compressed clusters wait beside the output, on the disk that receives the archive.
  const std::filesystem::path spill_dir = std::filesystem::path(first_path).parent_path();
  // A bare file name has an empty parent path, so the current directory stands in for the spill
  // directory.
  auto content_pack = content_pack::ContentPackCreator::new_from_output_with_progress(
      std::move(view), content_pack_id, vendor_id, zero_free_data, compression, std::move(progress),
      content_pack::clusterwriter::default_compressor_count(), spill_dir.empty() ? "." : spill_dir);
  return BasicCreator(std::move(content_pack), vendor_id, concat_mode);
}

bases::types::ContentAddress BasicCreator::add_content(std::unique_ptr<InputReader> content, ContentHint hint) {
  return content_pack_.add_content(std::move(content), hint);
}

// Takes the creator by value and moves its packs out one by one, so the caller's creator is used
// up whether this succeeds or throws.
void BasicCreator::finalize(BasicCreator creator, const std::string& outfile,
                            std::unique_ptr<EntryStoreTrait> entry_store,
                            std::vector<content_pack::ContentPackCreator> extra_content_packs) {
  // The store must put its entries into the directory pack before that pack is finalized; it is
  // freed right after, ahead of the remaining work.
  entry_store->finalize(creator.directory_pack_);
  entry_store.reset();
  auto directory_pack = std::move(creator.directory_pack_).finalize();

  auto content = std::move(creator.content_pack_).finalize();
  const PackData content_data = content.pack_data;
  // Holds the container that the directory and the manifest go into. OneFile keeps the content's
  // container, TwoFiles replaces it by a new one on outfile, and MultipleFiles leaves it empty, so
  // both packs are written as bare files.
  std::optional<ContainerPackCreator> container =
      InContainerFile::close(as_view(std::move(content.output)), content_data.uuid);

  // Every file is completed before any of them is named; then they are named content file first and
  // the output path last, so a failure leaves none of them.
  std::vector<std::unique_ptr<PackRecipient>> completed;
  std::string content_location;
  if (creator.concat_mode_ != ConcatMode::OneFile) {
    auto first_file = ContainerPackCreator::finalize(std::move(*container));
    container.reset();
    auto* atomic = dynamic_cast<AtomicOutFile*>(first_file.get());
    if (!atomic) bases::internal_failure("The content file must be an output file of its own");
    // Read before first_file is moved into the list. The location stays empty when the content
    // shares the manifest's file.
    content_location = location_of(atomic->final_path());
    completed.push_back(std::move(first_file));
    if (creator.concat_mode_ == ConcatMode::TwoFiles) {
      container.emplace(ContainerPackCreator::from_file(AtomicOutFile::create(outfile), zero_free_data));
    }
  }

  std::vector<std::pair<PackData, std::string>> extras;
  for (auto& pack : extra_content_packs) {
    auto finalized = std::move(pack).finalize();
    auto* recipient = dynamic_cast<AtomicOutFile*>(finalized.output.get());
    if (!recipient) bases::internal_failure("An extra content pack must write into a file of its own");
    extras.emplace_back(finalized.pack_data, location_of(recipient->final_path()));
    // recipient points to the same object as output: output gives it up here and the list takes it
    // over on the next line.
    finalized.output.release();
    completed.emplace_back(recipient);
  }

  PackData directory_data;
  std::string directory_location;
  if (container) {
    auto view = ContainerPackCreator::into_file(std::move(*container));
    // write returns the pack's data, uuid included, which the container needs on the next line to
    // close the view.
    directory_data = std::move(directory_pack).write(*view);
    // Closing the view gives the container back with its file placed behind the directory, ready
    // for the manifest.
    container.emplace(InContainerFile::close(std::move(view), directory_data.uuid));
  } else {
    auto file = AtomicOutFile::create(new_with_extension(outfile));
    directory_data = std::move(directory_pack).write(*file);
    directory_location = location_of(file->final_path());
    completed.push_back(std::move(file));
  }

  ManifestPackCreator manifest(creator.vendor_id_, zero_free_data);
  // Both locations are empty in OneFile mode; in TwoFiles mode just the directory's is, as it lies
  // beside the manifest.
  manifest.add_pack(directory_data, directory_location);
  manifest.add_pack(content_data, content_location);
  for (auto& [data, location] : extras) manifest.add_pack(data, location);

  if (container) {
    auto view = ContainerPackCreator::into_file(std::move(*container));
    const common::Uuid uuid = std::move(manifest).finalize(*view);
    completed.push_back(ContainerPackCreator::finalize(InContainerFile::close(std::move(view), uuid)));
  } else {
    auto file = AtomicOutFile::create(outfile);
    std::move(manifest).finalize(*file);
    completed.push_back(std::move(file));
  }
  // Until here a throw leaves no final name behind, because the files in the list are still
  // unnamed or temporary.
  persist_all(completed);
}

}  // namespace velmor::creator::basic_creator
