// The container library's everyday names, for tests that take them with one using-directive.
#pragma once

#include "velmor/bases/io/byte_region.hpp"
#include "velmor/bases/io/file_source.hpp"
#include "velmor/bases/io/source.hpp"
#include "velmor/bases/parse/parser.hpp"
#include "velmor/bases/parse/reader.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"

namespace kiv_test::velmor_names {

using velmor::Error;
using velmor::bases::types::error::IoError;
using velmor::bases::types::error::Other;
using velmor::bases::types::error::VersionError;

using velmor::bases::io::ByteRegion;
using velmor::bases::io::ByteSlice;
using velmor::bases::io::ByteStream;
using velmor::bases::io::FileSource;
using velmor::bases::io::Range;
using velmor::bases::io::Slice;
using velmor::bases::io::SourcePtr;
using velmor::bases::parse::Reader;
using velmor::bases::parse::SliceParser;
using velmor::bases::write::private_::MemoryOutStream;

using velmor::bases::types::ByteSize;
using velmor::bases::types::ContentAddress;
using velmor::bases::types::ContentIdx;
using velmor::bases::types::EntryCount;
using velmor::bases::types::EntryIdx;
using velmor::bases::types::EntryStoreIdx;
using velmor::bases::types::PackId;
using velmor::bases::types::SizedOffset;
using velmor::bases::types::ValueStoreIdx;

}  // namespace kiv_test::velmor_names
