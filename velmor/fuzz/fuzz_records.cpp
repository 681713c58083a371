// Every fixed record and the cluster tail parsed straight from the input, no CRC in the way.
#include <cstddef>
#include <cstdint>

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/reader/content_pack/cluster.hpp"
#include "velmor/reader/records.hpp"

namespace {

// Tries the same input as one record type after another. Each attempt gets its own parser starting
// at offset 0, so neither the position nor a rejection in one attempt affects the next, and the
// parsed value is dropped.
template <class T>
void try_parse(const std::uint8_t* data, std::size_t size) {
  velmor::bases::parse::SliceParser parser(velmor::bases::io::Slice::view({data, size}), 0);
  // velmor::Error is the expected answer to malformed bytes; any other exception escapes and stops
  // the fuzzer.
  try {
    (void)velmor::bases::parse::parse<T>(parser);
  } catch (const velmor::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try_parse<velmor::common::PackHeader>(data, size);
  try_parse<velmor::common::ContainerPackHeader>(data, size);
  try_parse<velmor::common::ManifestPackHeader>(data, size);
  try_parse<velmor::common::DirectoryPackHeader>(data, size);
  try_parse<velmor::common::ContentPackHeader>(data, size);
  try_parse<velmor::common::PackLocator>(data, size);
  try_parse<velmor::common::PackInfo>(data, size);
  try_parse<velmor::reader::content_pack::cluster::ClusterBuilder>(data, size);
  return 0;
}
