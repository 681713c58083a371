/*
 * Opens an archive and gathers what its users need: the container, the index of the root's
 * entries, and the property readers made from the store behind that index. An archive without the
 * expected layout throws during opening.
 */
#include "libkiv/kiv/kiv.hpp"

#include "libkiv/common/index_names.hpp"

namespace libkiv::kiv {

common::properties::AllProperties create_properties(const velmor::reader::velmor::Container& container,
                                                    const velmor::reader::directory_pack::Index& index) {
  return common::properties::AllProperties::create(index.get_store(*container.entry_storage()),
                                                   *container.value_storage());
}

Kiv Kiv::open(const std::filesystem::path& path) {
  auto container = velmor::reader::velmor::Container::open(path);
  auto root_index = container->get_index_for_name(common::root_index_name);
  auto properties = create_properties(*container, root_index);
  // The container and the index are moved only now, since building the properties reads both.
  return Kiv(std::move(container), std::move(properties), std::move(root_index));
}

}  // namespace libkiv::kiv
