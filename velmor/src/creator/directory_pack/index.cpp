/*
 * Writes an index's tail as a fixed-size head followed by its name; the assertion checks that the
 * bytes written match the fixed size plus the name.
 */
#include "velmor/creator/directory_pack/index.hpp"

#include <cassert>

#include "velmor/bases/record/write.hpp"

namespace velmor::creator::directory_pack {

void Index::serialize_tail(bases::write::private_::Serializer& ser) {
  const index_tail::Head head{store_, count_, offset_.get(), free_data_, index_key_};
  std::size_t n = bases::record::write(ser, head);
  n += bases::write::private_::serialize_string(ser, name_);
  assert(n == index_tail::fixed_size + name_.size());
  static_cast<void>(n);
}

}  // namespace velmor::creator::directory_pack
