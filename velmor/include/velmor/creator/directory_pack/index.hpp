// A named range of one entry store. It has no data block, only a tail.
#pragma once

#include <cstdint>
#include <string>

#include "velmor/bases/types.hpp"
#include "velmor/common/index_tail.hpp"
#include "velmor/creator/writable_tell.hpp"

namespace velmor::creator::directory_pack {

namespace index_tail = common::index_tail;

class Index final : public private_::WritableTell {
 public:
  Index(std::string name, std::uint32_t free_data, std::uint8_t index_key, bases::types::EntryStoreIdx store,
        bases::types::EntryCount count, bases::types::Word<bases::types::EntryIdx> offset)
      : name_(std::move(name)),
        offset_(std::move(offset)),
        store_(store),
        free_data_(free_data),
        count_(count),
        index_key_(index_key) {}

  void write_data(bases::write::private_::OutStream&) override {}
  // The entry offset is read now, after the entry stores have taken their final order.
  void serialize_tail(bases::write::private_::Serializer& ser) override;

 private:
  std::string name_;
  bases::types::Word<bases::types::EntryIdx> offset_;
  bases::types::EntryStoreIdx store_;
  std::uint32_t free_data_;
  bases::types::EntryCount count_;
  std::uint8_t index_key_;
};

}  // namespace velmor::creator::directory_pack
