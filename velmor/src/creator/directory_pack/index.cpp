#include "velmor/creator/directory_pack/index.hpp"

namespace velmor::creator::directory_pack {

void Index::serialize_tail(bases::write::private_::Serializer& ser) {
  ser.write_u32(store_.value);
  ser.write_u32(count_.value);
  ser.write_u32(offset_.get().value);
  ser.write_u32(free_data_);
  ser.write_u8(index_key_);
  bases::write::private_::serialize_string(ser, name_);
}

}  // namespace velmor::creator::directory_pack
