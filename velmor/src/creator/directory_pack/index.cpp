#include "velmor/creator/directory_pack/index.hpp"

#include <cassert>

namespace velmor::creator::directory_pack {

void Index::serialize_tail(bases::write::private_::Serializer& ser) {
  std::size_t n = ser.write_u32(store_.value);
  n += ser.write_u32(count_.value);
  n += ser.write_u32(offset_.get().value);
  n += ser.write_u32(free_data_);
  n += ser.write_u8(index_key_);
  assert(n == index_tail::name);
  n += bases::write::private_::serialize_string(ser, name_);
  assert(n == index_tail::fixed_size + name_.size());
  static_cast<void>(n);
}

}  // namespace velmor::creator::directory_pack
