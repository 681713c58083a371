// What finishing a content or directory pack hands to the manifest.
#pragma once

#include "velmor/bases/types.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_kind.hpp"

namespace velmor::creator {

struct PackData {
  bases::types::Bytes free_data;
  common::Uuid uuid{};
  bases::types::Size pack_size = 0;
  bases::types::PackId pack_id;
  common::CheckInfo check_info;
  common::PackKind pack_kind = common::PackKind::Content;
};

}  // namespace velmor::creator
