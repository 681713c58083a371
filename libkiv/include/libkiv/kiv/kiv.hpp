// An opened kiv archive: its container, the readers of its properties and the index of the root
// directory's children.
#pragma once

#include <filesystem>
#include <memory>

#include "libkiv/common/all_properties.hpp"
#include "libkiv/common/comparator.hpp"
#include "velmor/reader/container.hpp"
#include "velmor/reader/directory_pack/index.hpp"

namespace libkiv::kiv {

// The readers of the archive schema for the entry store that `index` names.
common::properties::AllProperties create_properties(const velmor::reader::velmor::Container& container,
                                                    const velmor::reader::directory_pack::Index& index);

class Kiv {
 public:
  // Any vendor id is accepted: a container is a kiv archive when it has the index "kiv_root" and
  // the schema's properties and variants.
  static Kiv open(const std::filesystem::path& path);

  const std::shared_ptr<velmor::reader::velmor::Container>& container() const { return container_; }
  const common::properties::AllProperties& properties() const { return properties_; }
  const velmor::reader::directory_pack::Index& root_index() const { return root_index_; }
  common::Comparator comparator() const { return common::Comparator(properties_.store, properties_.name); }

 private:
  Kiv(std::shared_ptr<velmor::reader::velmor::Container> container, common::properties::AllProperties properties,
      velmor::reader::directory_pack::Index root_index)
      : container_(std::move(container)), properties_(std::move(properties)), root_index_(std::move(root_index)) {}

  std::shared_ptr<velmor::reader::velmor::Container> container_;
  common::properties::AllProperties properties_;
  velmor::reader::directory_pack::Index root_index_;
};

}  // namespace libkiv::kiv
