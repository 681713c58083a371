// The one object through which a program writes a whole container: contents as they come, then
// the directory pack and the manifest, laid into one, two or several files by the concat mode.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmor/creator/basic_creator/concat_mode.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/container_pack.hpp"
#include "velmor/creator/content_pack/creator.hpp"
#include "velmor/creator/content_pack/progress.hpp"
#include "velmor/creator/directory_pack/directory_pack.hpp"
#include "velmor/creator/input_reader.hpp"

namespace velmor::creator::basic_creator {

// Fills the directory pack at the end of a creation: adds its stores and creates its indexes.
class EntryStoreTrait {
 public:
  virtual ~EntryStoreTrait() = default;
  virtual void finalize(directory_pack::DirectoryPackCreator& directory_pack) = 0;
};

class BasicCreator {
 public:
  static constexpr bases::types::PackId directory_pack_id{0};
  static constexpr bases::types::PackId content_pack_id{1};

  // Creates the first output file and starts the cluster threads. A file name longer than a
  // manifest location can hold is refused before anything is created.
  static BasicCreator create(const std::string& outfile, ConcatMode concat_mode, std::uint32_t vendor_id,
                             Compression compression, std::shared_ptr<content_pack::Progress> progress);

  BasicCreator(BasicCreator&&) noexcept = default;
  BasicCreator& operator=(BasicCreator&&) noexcept = default;
  // Without finalize: the content pack's destructor joins its threads, the output files'
  // destructors remove their temporary names.
  ~BasicCreator() = default;

  bases::types::ContentAddress add_content(std::unique_ptr<InputReader> content, ContentHint hint);

  // Called once from the cluster thread that fails; the failure itself is what throw_if_failed throws.
  void set_failure_notice(content_pack::clusterwriter::FailureNotice notice) {
    content_pack_.set_failure_notice(std::move(notice));
  }
  void throw_if_failed() const { content_pack_.throw_if_failed(); }

  // Writes and persists every file; the file at `outfile` comes into being last.
  static void finalize(BasicCreator creator, const std::string& outfile, std::unique_ptr<EntryStoreTrait> entry_store,
                       std::vector<content_pack::ContentPackCreator> extra_content_packs = {});

 private:
  BasicCreator(content_pack::ContentPackCreator content_pack, std::uint32_t vendor_id, ConcatMode concat_mode);

  content_pack::ContentPackCreator content_pack_;
  directory_pack::DirectoryPackCreator directory_pack_;
  std::uint32_t vendor_id_;
  ConcatMode concat_mode_;
};

}  // namespace velmor::creator::basic_creator
