// Decoding of the fixed records of the pack frame (laid out in velmor/common, shared with the
// writer). Each is read from a checked block of exactly its size, except the first unchecked read
// of a file's pack header. Records without checks of their own parse through their layout
// (velmor/bases/record/read.hpp); the checks are here.
//
// Errors: magic other than "vmr": format "Not a VMR kind" after the magic; a kind byte other than
// 'C', 'c', 'd', 'm': format "Invalid pack kind <n>" after the byte; a version other than 0.2:
// kind Version; a compression byte above 3: format "Invalid compression type (<n>)"; a pack
// info's location length byte over 213 runs past the record ("Out of slice").
#pragma once

#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/record/read.hpp"
#include "velmor/common/cluster_header.hpp"
#include "velmor/common/compression_type.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/common/pack_kind.hpp"
#include "velmor/common/pack_locator.hpp"

namespace velmor::bases::parse {

template <>
struct Parsable<common::PackKind> {
  static common::PackKind parse(Parser& parser);
};
template <>
struct Parsable<common::CompressionType> {
  static common::CompressionType parse(Parser& parser);
};
// The magic is checked before the fields, the version after them; the magic is not kept.
template <>
struct Parsable<common::PackHeader> {
  static common::PackHeader parse(Parser& parser);
};
template <>
struct Parsable<common::ContentInfo> {
  static common::ContentInfo parse(Parser& parser) { return common::ContentInfo::from_u32(parser.read_u32()); }
};

}  // namespace velmor::bases::parse
