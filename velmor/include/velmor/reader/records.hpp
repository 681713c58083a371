// Decoding of the fixed records of the pack frame (laid out in velmor/common, shared with the
// writer). Each is read from a checked block of exactly its size, except the first unchecked read
// of a file's pack header.
//
// Errors: magic other than "vmr": format "Not a VMR kind" after the magic; a kind byte other than
// 'C', 'c', 'd', 'm': format "Invalid pack kind <n>" after the byte; a version other than 0.2:
// kind Version; a compression byte above 3: format "Invalid compression type (<n>)".
#pragma once

#include "velmor/bases/parse/parser.hpp"
#include "velmor/common/content_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/common/pack_header.hpp"
#include "velmor/common/pack_info.hpp"
#include "velmor/common/pack_kind.hpp"
#include "velmor/common/pack_locator.hpp"
#include "velmor/common/compression_type.hpp"

namespace velmor::bases::parse {

template <>
struct Parsable<common::PackKind> {
  static common::PackKind parse(Parser& parser);
};
// Version fields always read 0.2 in a parsed header; magic and reserved bytes are not kept.
template <>
struct Parsable<common::PackHeader> {
  static common::PackHeader parse(Parser& parser);
};
template <>
struct Parsable<common::ContainerPackHeader> {
  static common::ContainerPackHeader parse(Parser& parser);
};
template <>
struct Parsable<common::ManifestPackHeader> {
  static common::ManifestPackHeader parse(Parser& parser);
};
template <>
struct Parsable<common::DirectoryPackHeader> {
  static common::DirectoryPackHeader parse(Parser& parser);
};
template <>
struct Parsable<common::ContentPackHeader> {
  static common::ContentPackHeader parse(Parser& parser);
};
template <>
struct Parsable<common::PackLocator> {
  static common::PackLocator parse(Parser& parser);
};
// The location keeps its raw bytes; a length byte over 213 runs past the record ("Out of slice").
template <>
struct Parsable<common::PackInfo> {
  static common::PackInfo parse(Parser& parser);
};
template <>
struct Parsable<common::ContentInfo> {
  static common::ContentInfo parse(Parser& parser) { return common::ContentInfo::from_u32(parser.read_u32()); }
};
template <>
struct Parsable<common::CompressionType> {
  static common::CompressionType parse(Parser& parser);
};

}  // namespace velmor::bases::parse
