// The archive creator the converters call: contents through its de-duplicating adder, entries
// under its directory tree, and one finalize that writes and persists the archive.
#pragma once

#include <memory>
#include <string>

#include "libkiv/create/entry_def.hpp"
#include "velmor/creator/basic_creator/concat_mode.hpp"
#include "velmor/creator/compression.hpp"
#include "velmor/creator/content_pack/cached_content_adder.hpp"
#include "velmor/creator/content_pack/cluster_pipeline.hpp"
#include "velmor/creator/content_pack/progress.hpp"

namespace libkiv::create::creator {

class SimpleCreator {
 public:
  // Creates the temporary output file and starts the cluster threads.
  static std::unique_ptr<SimpleCreator> create(
      const std::string& outfile, velmor::creator::basic_creator::ConcatMode concat_mode,
      std::shared_ptr<velmor::creator::content_pack::Progress> progress,
      std::shared_ptr<velmor::creator::content_pack::CacheProgress> cache_progress,
      velmor::creator::Compression compression);
  // Without finalize: stops and joins the creation threads and removes every temporary file.
  ~SimpleCreator();

  // Stores a content (once per distinct BLAKE3 hash) and returns its address for a file entry.
  velmor::creator::content_pack::ContentAdder& content_adder();
  // The same for a content whose BLAKE3 hash (hash_bytes) the caller computed already.
  velmor::bases::types::ContentAddress add_hashed_content(const velmor::creator::content_pack::ContentHash& hash,
                                                          std::unique_ptr<velmor::creator::InputReader> content,
                                                          velmor::creator::ContentHint hint);

  // Adds the entry under its parent path, creating missing parent directories. A later entry for
  // a path replaces the earlier one, with a warning; a parent that is not a directory, or a file
  // or link over a directory that holds something, is a container error naming the path.
  // Paths a mount cannot show whole (a ".." component, a name over 255 bytes) get a warning.
  void add_entry(const EntryDef& entry);

  // `notice` is called once, from the creation thread that fails (a full disk, say), so that an owner
  // waiting on its input can stop waiting; the next call then reports the failure. throw_if_failed
  // throws it at once.
  void set_failure_notice(velmor::creator::content_pack::clusterwriter::FailureNotice notice);
  void throw_if_failed() const;

  // Writes the directory pack, the content pack and the manifest, and persists every file.
  static void finalize(std::unique_ptr<SimpleCreator> creator, const std::string& outfile);

 private:
  struct Impl;
  explicit SimpleCreator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace libkiv::create::creator
